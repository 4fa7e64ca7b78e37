#include "cli/command_table.h"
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
    for (int i = 0; i < argc; ++i)
        raw_arguments.append(QByteArray(argv[i]));
    return cli::run_command_line(QCoreApplication::arguments(), raw_arguments);
}
