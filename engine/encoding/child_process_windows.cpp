#include "engine/encoding/child_process_windows.h"

#include <QProcess>

#include <algorithm>
#include <vector>

#include <windows.h>

namespace converter {

struct ChildJob::Startup {
    STARTUPINFOEXW info{};
    std::vector<char> attributes; // the attribute list: the job, the handles to inherit
    std::vector<HANDLE> inherited;
    bool initialized = false;
    bool created_in_job = false;

    Startup() = default;
    Startup(const Startup&) = delete;
    Startup& operator=(const Startup&) = delete;
    ~Startup()
    {
        if (initialized)
            DeleteProcThreadAttributeList(info.lpAttributeList);
    }
};

namespace {

// The standard handles that Qt hands the child (its null input, the pipe of the progress channel,
// the log file), each once.
std::vector<HANDLE> standard_handles(const STARTUPINFOW& startup)
{
    std::vector<HANDLE> handles;
    if (!(startup.dwFlags & STARTF_USESTDHANDLES))
        return handles;
    for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
        if (handle && handle != INVALID_HANDLE_VALUE && std::find(handles.begin(), handles.end(), handle) == handles.end())
            handles.push_back(handle);
    }
    return handles;
}

} // namespace

ChildJob::ChildJob()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
        CloseHandle(job);
        return;
    }
    job_ = job;
}

ChildJob::~ChildJob()
{
    startup_.reset();
    if (job_)
        CloseHandle(static_cast<HANDLE>(job_));
}

void ChildJob::prepare(QProcess& process)
{
    process.setCreateProcessArgumentsModifier([this](QProcess::CreateProcessArguments* args) {
        // FFmpeg is a console program; without these it would flash a console window.
        args->flags |= CREATE_NO_WINDOW;
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_HIDE;

        // Qt starts every child with inheritance on, so each would get every inheritable handle of
        // this process: with songs converting side by side, one FFmpeg would hold the other's log
        // and pipe open, and the log could not be removed. The child gets its own three only.
        auto startup = std::make_unique<Startup>();
        startup->inherited = standard_handles(*args->startupInfo);
        const DWORD count = (job_ ? 1 : 0) + (startup->inherited.empty() ? 0 : 1);
        if (count == 0)
            return;
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, count, 0, &size);
        startup->attributes.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(startup->attributes.data());
        if (!InitializeProcThreadAttributeList(list, count, 0, &size))
            return;
        startup->initialized = true;
        startup->info.lpAttributeList = list;
        if (job_) {
            startup->created_in_job = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job_,
                                                                sizeof(job_), nullptr, nullptr);
        }
        if (!startup->inherited.empty() &&
            !UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, startup->inherited.data(),
                                       startup->inherited.size() * sizeof(HANDLE), nullptr, nullptr))
            return;
        // The same record with the attributes attached; Qt's standard handles come along.
        startup->info.StartupInfo = *args->startupInfo;
        startup->info.StartupInfo.cb = sizeof(STARTUPINFOEXW);
        args->startupInfo = &startup->info.StartupInfo;
        args->flags |= EXTENDED_STARTUPINFO_PRESENT;
        startup_ = std::move(startup);
    });
}

void ChildJob::adopt(const QProcess& process)
{
    if (!job_ || (startup_ && startup_->created_in_job))
        return;
    const auto process_id = static_cast<DWORD>(process.processId());
    if (process_id == 0) // it did not start
        return;
    if (const HANDLE child = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, process_id)) {
        AssignProcessToJobObject(static_cast<HANDLE>(job_), child);
        CloseHandle(child);
    }
}

} // namespace converter
