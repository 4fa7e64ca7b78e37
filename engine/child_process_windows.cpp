/*
 * Ties a child process to the life of this one through a job object. The calls have an order:
 * prepare before the QProcess starts, adopt after it. A prepared child stays suspended until adopt
 * resumes it, and the ChildJob must live as long as the child should run.
 */
#include "engine/child_process_windows.h"

#include <QProcess>

#include <memory>

#include <windows.h>

#include <tlhelp32.h>

namespace converter {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const
    {
        // Both values mean failure: OpenThread and OpenProcess return null, the snapshot call
        // INVALID_HANDLE_VALUE.
        if (handle && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using OwnedHandle = std::unique_ptr<void, HandleCloser>;

// Resumes the threads of a process started suspended (there is one: its first thread).
bool resume_threads(DWORD process_id)
{
    const OwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE)
        return false;
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is filled in.
    entry.dwSize = sizeof(entry);
    bool resumed = false;
    for (BOOL more = Thread32First(snapshot.get(), &entry); more;
         more = Thread32Next(snapshot.get(), &entry)) {
        // The snapshot lists the threads of the whole system, so those of other processes are
        // skipped.
        if (entry.th32OwnerProcessID != process_id)
            continue;
        const OwnedHandle thread(OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
        if (thread && ResumeThread(thread.get()) != static_cast<DWORD>(-1))
            resumed = true;
    }
    return resumed;
}

} // namespace

ChildJob::ChildJob()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    // A job without the kill limit would not end the child, so it is closed and job_ stays null,
    // as when no job could be created.
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
        CloseHandle(job);
        return;
    }
    job_ = job;
}

ChildJob::~ChildJob()
{
    if (job_)
        CloseHandle(static_cast<HANDLE>(job_));
}

void ChildJob::prepare(QProcess& process)
{
    // FFmpeg is a console program; without these it would flash a console window.
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
        // The flags are added to those QProcess has already set.
        args->flags |= CREATE_NO_WINDOW | CREATE_SUSPENDED;
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_HIDE;
    });
}

bool ChildJob::adopt(const QProcess& process)
{
    // The id is 0 when the process is not running.
    const auto process_id = static_cast<DWORD>(process.processId());
    if (process_id == 0)
        return false;
    if (job_) {
        // Assigning to a job needs exactly these two rights. A refusal does not stop the child
        // from being resumed below.
        const OwnedHandle child(OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, process_id));
        if (child)
            AssignProcessToJobObject(static_cast<HANDLE>(job_), child.get());
    }
    // Comes after the assignment, so the child runs no code before the attempt to put it in the
    // job.
    return resume_threads(process_id);
}

} // namespace converter
