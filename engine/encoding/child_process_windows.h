#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN

#include <memory>

class QProcess;

namespace converter {

// FFmpeg started the Windows way. It runs without a console window, and inside a job object
// that kills every process in it when its last handle closes. The system closes our handles
// when this process ends, however it ends, so FFmpeg never outlives us: the Windows twin of
// PR_SET_PDEATHSIG. The child is created inside the job (a process attribute of Windows 10 and
// later), so there is no moment in which our death would leave it running on its own. It inherits
// only the standard handles that QProcess gives it, none of this process's other handles.
class ChildJob {
public:
    ChildJob();
    // Closing the job kills a child still in it.
    ~ChildJob();

    ChildJob(const ChildJob&) = delete;
    ChildJob& operator=(const ChildJob&) = delete;

    // Before the start, on the process this object will outlive. One start per object.
    void prepare(QProcess& process);

    // Right after the start: a system that cannot create the child inside the job (before
    // Windows 10) gets it put there now. Without a job at all the child runs untied.
    void adopt(const QProcess& process);

private:
    struct Startup;

    void* job_ = nullptr;
    std::unique_ptr<Startup> startup_; // what the start-up record points to, from the start on
};

} // namespace converter

#endif
