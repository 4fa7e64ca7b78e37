#pragma once

#include <atomic>

namespace gui {
class CancellableWorker;
}

// Ctrl-C (SIGINT) and SIGTERM ask the running conversion to stop, exactly like the window's
// cancel button: FFmpeg is stopped, the unfinished MP4 removed, an existing MP4 left alone.
namespace cli {

void install_interruption_handlers();

// Set once a signal arrived; the engine polls it during a single conversion.
const std::atomic<bool>& interrupted();

// The worker whose cancel flag a signal sets (none: only the flag above is set).
void set_cancellable_worker(gui::CancellableWorker* worker);

} // namespace cli
