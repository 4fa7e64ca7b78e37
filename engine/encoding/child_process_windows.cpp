#include "engine/encoding/child_process_windows.h"

#include <QProcess>

#include <vector>

#include <windows.h>

namespace converter {

struct ChildJob::Startup {
    STARTUPINFOEXW info{};
    std::vector<char> attributes; // the attribute list naming the job
    bool created_in_job = false;
};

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

    auto startup = std::make_unique<Startup>();
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    startup->attributes.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(startup->attributes.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size))
        return;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job_, sizeof(job_), nullptr,
                                   nullptr)) {
        DeleteProcThreadAttributeList(list);
        return;
    }
    startup->info.lpAttributeList = list;
    startup_ = std::move(startup);
}

ChildJob::~ChildJob()
{
    if (startup_)
        DeleteProcThreadAttributeList(startup_->info.lpAttributeList);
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
        if (!startup_)
            return;
        // The same record with the job attached; Qt's standard handles come along.
        startup_->info.StartupInfo = *args->startupInfo;
        startup_->info.StartupInfo.cb = sizeof(STARTUPINFOEXW);
        args->startupInfo = &startup_->info.StartupInfo;
        args->flags |= EXTENDED_STARTUPINFO_PRESENT;
        startup_->created_in_job = true;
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
