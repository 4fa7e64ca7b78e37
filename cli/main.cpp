#include "cli/commands.h"
#include "cli/console.h"
#include "cli/interruption.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    cli::silence_library_messages();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brelmoth"));
    QCoreApplication::setApplicationName(QStringLiteral("Kovalin"));
    cli::install_interruption_handlers();
    QByteArrayList raw_arguments;
#ifndef Q_OS_WIN
    // Windows hands Qt the command line as UTF-16, so every name arrives readable; argv holds it
    // in the ANSI code page, which is no test of anything.
    for (int i = 0; i < argc; ++i)
        raw_arguments.append(QByteArray(argv[i]));
#endif
    return cli::run_command_line(QCoreApplication::arguments(), raw_arguments);
}
