#include "cli/command_table.h"
#include "cli/console.h"
#include "cli/interruption.h"

#include <QCoreApplication>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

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
    const int status = cli::run_command_line(QCoreApplication::arguments(), raw_arguments);
    cli::restore_console();
#ifdef Q_OS_WIN
    // Everything is written and the work area is cleaned up by now. The DLLs' own clean-up at
    // exit adds nothing, and MinGW's runtime can wait in it for ever: libstdc++ deletes a thread
    // key that winpthreads still counts as in use after songs have converted on several threads
    // (batch --jobs). So the process ends here, with its status.
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(status));
#endif
    return status;
}
