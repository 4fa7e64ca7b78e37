#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN

class QProcess;

namespace converter {

// FFmpeg started the Windows way. It runs without a console window, and inside a job object
// that kills every process in it when its last handle closes. The system closes our handles
// when this process ends, however it ends, so FFmpeg never outlives us: the Windows twin of
// PR_SET_PDEATHSIG. The child starts suspended and runs only once it is in the job, so there is
// no moment in which our death would leave it behind.
class ChildJob {
public:
    ChildJob();
    // Closing the job kills a child still in it.
    ~ChildJob();

    ChildJob(const ChildJob&) = delete;
    ChildJob& operator=(const ChildJob&) = delete;

    // Before the start: no console window, and a suspended first thread.
    static void prepare(QProcess& process);

    // After the start: puts the child into the job and lets it run. Without a job (the system
    // refused one) it runs untied. False when it cannot be made to run at all.
    bool adopt(const QProcess& process);

private:
    void* job_ = nullptr;
};

} // namespace converter

#endif
