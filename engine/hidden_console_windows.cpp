/*
 * Has QProcess adjust its Windows process-creation arguments at start, adding the flags for a
 * hidden window to those already set.
 */
#include "engine/hidden_console_windows.h"

#include <QProcess>

#include <windows.h>

namespace converter {

void start_without_console_window(QProcess& process)
{
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        args->flags |= CREATE_NO_WINDOW;
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_HIDE;
    });
}

} // namespace converter
