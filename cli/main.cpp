#include "cli/commands.h"
#include "cli/interruption.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Brelmoth"));
    QCoreApplication::setApplicationName(QStringLiteral("Kovalin"));
    cli::install_interruption_handlers();
    return cli::run_command_line(QCoreApplication::arguments());
}
