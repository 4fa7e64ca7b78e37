#pragma once

#include <atomic>

namespace gui {
class CancellableWorker;
}

// Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal closed) ask the running conversion to stop,
// exactly like the window's cancel button: FFmpeg is stopped, the unfinished MP4 removed, an
// existing MP4 left alone. The commands that convert nothing stop at their next step. On Windows
// the console's events do the same (Ctrl-C, Ctrl-Break, closing the console window), and so does
// the end of the session (logoff, shutdown), which a hidden window receives.
namespace cli {

void install_interruption_handlers();

// Set once a signal arrived; the engine polls it during a single conversion and a plan.
const std::atomic<bool>& interrupted();

// Throws ConversionCancelled once a signal arrived: the step boundaries of the other commands.
void stop_if_interrupted();

// The worker whose cancel flag a signal sets (none: only the flag above is set).
void set_cancellable_worker(gui::CancellableWorker* worker);

} // namespace cli
