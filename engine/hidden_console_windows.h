#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN

class QProcess;

namespace converter {

// Starts the console program that `process` runs without a console window of its own (call
// before start).
void start_without_console_window(QProcess& process);

} // namespace converter

#endif
