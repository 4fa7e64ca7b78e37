#pragma once

namespace cli {

// Exit statuses of kovalin-cli.
inline constexpr int EXIT_DONE = 0;          // done without problems
inline constexpr int EXIT_PROBLEMS = 1;      // finished with problems, or failed
inline constexpr int EXIT_USAGE = 2;         // the command line was wrong
inline constexpr int EXIT_INTERRUPTED = 130; // stopped by Ctrl-C or SIGTERM

} // namespace cli
