#pragma once

#include <QByteArrayList>
#include <QStringList>

namespace cli {

// Exit statuses of kovalin-cli.
inline constexpr int EXIT_DONE = 0;          // done without problems
inline constexpr int EXIT_PROBLEMS = 1;      // finished with problems, or failed
inline constexpr int EXIT_USAGE = 2;         // the command line was wrong
inline constexpr int EXIT_INTERRUPTED = 130; // stopped by Ctrl-C or SIGTERM

// Runs the command named by the first argument after the program name; returns the exit status.
// raw_arguments are the same arguments as the process got them, before decoding.
int run_command_line(const QStringList& arguments, const QByteArrayList& raw_arguments);

} // namespace cli
