#pragma once

#include "cli/exit_status.h"

#include <QByteArrayList>
#include <QStringList>

namespace cli {

// Runs the command named by the first argument after the program name; returns the exit status.
// raw_arguments are the same arguments as the process got them, before decoding.
int run_command_line(const QStringList& arguments, const QByteArrayList& raw_arguments);

} // namespace cli
