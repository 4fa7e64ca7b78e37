#pragma once

#include <QProcess>

#include <memory>

#ifdef Q_OS_WIN
#include "engine/encoding/child_process_windows.h"
#endif

namespace converter {

// A child program that never outlives us: on Linux the kernel kills it when the thread that
// started it ends, even by SIGKILL; on Windows a job object does the same when this program ends.
// Start and every later use happen on the same thread. A child still running when this object
// goes is killed and waited for (up to 3 s).
class TiedChild {
public:
    TiedChild();
    ~TiedChild();

    TiedChild(const TiedChild&) = delete;
    TiedChild& operator=(const TiedChild&) = delete;

    // The process, to be set up (program, arguments, channels) before start() and used after it.
    QProcess& process() { return *process_; }
    const QProcess& process() const { return *process_; }

    // Starts the process as set up, never through a shell, and waits until it runs. Throws
    // FileSystemError when it cannot be started.
    void start();

    bool has_ended() const { return process_->state() == QProcess::NotRunning; }

private:
#ifdef Q_OS_WIN
    ChildJob job_; // outlives process_, whose destructor ends the child first
#endif
    std::unique_ptr<QProcess> process_;
};

} // namespace converter
