/*
 * Produces the contents and ages of lock files for tests that need a lock whose owner is gone or
 * lives elsewhere. ended_process_id() supplies a real but finished pid, the lock_of_ functions put
 * a pid into the text of a lock file, and make_old() and age_of() set and read the modification
 * time. The lock texts are only returned; writing them to a file is the caller's part.
 */
#include "support/lock_files.h"

#include "engine/app_paths.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>

#include <filesystem>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace testing_support {
namespace {

namespace fs = std::filesystem;

fs::path native(const QString& path)
{
    return converter::to_fs_path(path);
}

} // namespace

#ifdef Q_OS_WIN
qint64 ended_process_id()
{
    // Windows has no shell to ask; a program that ends at once tells its id before it ends.
    QProcess program;
    program.start(system_ffmpeg(), {QStringLiteral("-version")});
    // Read while the program is known to have started, because QProcess reports 0 once it has
    // ended. A program that doesn't start gives 0 as well.
    const qint64 pid = program.waitForStarted() ? program.processId() : 0;
    program.waitForFinished();
    return pid;
}
#else
qint64 ended_process_id()
{
    QProcess shell;
    // The shell prints its own pid. Waiting for its end before reading makes sure that the id
    // belongs to a finished process.
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo $$")});
    shell.waitForFinished();
    return shell.readAllStandardOutput().trimmed().toLongLong();
}
#endif

QByteArray lock_of_this_machine(qint64 pid)
{
    // Host name and ids come from the running system, so only the pid decides whether such a lock
    // looks abandoned.
    return QByteArray::number(pid) + "\nkovalin\n" + QSysInfo::machineHostName().toUtf8() + "\n" +
           QSysInfo::machineUniqueId() + "\n" + QSysInfo::bootUniqueId() + "\n";
}

QByteArray lock_of_another_machine(qint64 pid)
{
    return QByteArray::number(pid) + "\nkovalin\nliving-room-pc\n0f1e2d3c4b5a69788796a5b4c3d2e1f0\n9a8b7c6d-"
                                     "0000-4000-8000-000000000000\n";
}

QByteArray lock_of_another_host_without_ids(qint64 pid)
{
    return QByteArray::number(pid) + "\nkovalin\nliving-room-pc\n";
}

#ifdef Q_OS_WIN
void make_old(const QString& path, std::chrono::seconds age)
{
    // A held lock's own handle shares reading only; its times can still be set by a handle that
    // asks for nothing else (std::filesystem asks for writing).
    const QString name = QDir::toNativeSeparators(path);
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(name.utf16()), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time;
    time.LowPart = now.dwLowDateTime;
    time.HighPart = now.dwHighDateTime;
    // An age of 60 s takes 600,000,000 units off the current time.
    time.QuadPart -= static_cast<ULONGLONG>(age.count()) * 10'000'000; // 100 ns units
    FILETIME old;
    old.dwLowDateTime = time.LowPart;
    old.dwHighDateTime = time.HighPart;
    SetFileTime(file, nullptr, nullptr, &old);
    CloseHandle(file);
}
#else
void make_old(const QString& path, std::chrono::seconds age)
{
    // Throws when the file is missing, whereas the Windows variant returns without a word.
    fs::last_write_time(native(path), fs::file_time_type::clock::now() - age);
}
#endif

std::chrono::seconds age_of(const QString& path)
{
    // The cast drops fractions: 59.9 s counts as 59.
    return std::chrono::duration_cast<std::chrono::seconds>(fs::file_time_type::clock::now() -
                                                            fs::last_write_time(native(path)));
}

} // namespace testing_support
