#include "engine/file_lock.h"

#include "engine/errors.h"
#include "engine/long_paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <atomic>
#include <mutex>
#include <vector>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace converter {
namespace {

// QLockFile writes the holder's pid, application name, host name, machine id and boot id, one
// per line.
struct LockHolder {
    qint64 pid = 0;
    QString host;
    QByteArray machine_id;
};

std::optional<LockHolder> read_holder(const QString& lock_file)
{
    QFile file(lock_file);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    bool ok = false;
    LockHolder holder;
    holder.pid = lines.value(0).toLongLong(&ok);
    if (!ok || holder.pid <= 0)
        return std::nullopt;
    holder.host = QString::fromUtf8(lines.value(2));
    holder.machine_id = lines.value(3);
    return holder;
}

// Qt's own test: the machine id where the lock records one, otherwise the host name.
bool is_this_machine(const LockHolder& holder)
{
    const QByteArray own_id = QSysInfo::machineUniqueId();
    if (!holder.machine_id.isEmpty() && !own_id.isEmpty())
        return holder.machine_id == own_id;
    return holder.host.isEmpty() ||
           holder.host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

// A lock whose holder cannot be read (a machine that died between creating and writing it)
// can no more be checked than another machine's.
bool is_stale_by_age(const QString& lock_file)
{
    const std::optional<LockHolder> holder = read_holder(lock_file);
    if (holder && is_this_machine(*holder))
        return false;
    const QFileInfo info(lock_file);
    if (!info.exists())
        return false;
    const qint64 age_ms = info.lastModified().msecsTo(QDateTime::currentDateTime());
    return age_ms > std::chrono::milliseconds(FOREIGN_LOCK_STALE_AGE).count();
}

// Two machines that find the same stale lock must not both remove it and put their own in its
// place: the removal happens under QLockFile's guard, after a second look.
bool take_over_if_stale(QLockFile& lock)
{
    const QString lock_file = lock.fileName();
    if (!is_stale_by_age(lock_file))
        return false;
    QLockFile guard(lock_file + STALE_LOCK_REMOVAL_EXTENSION);
    return guard.tryLock(0) && is_stale_by_age(lock_file) && lock.removeStaleLockFile() && lock.tryLock(0);
}

void renew_file_time(const QString& path)
{
#ifdef Q_OS_WIN
    // The lock's own handle shares reading only; changing the file's times needs no more.
    const HANDLE file = CreateFileW(windows_call_path(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    SetFileTime(file, nullptr, nullptr, &now);
    CloseHandle(file);
#else
    // "Now" as the file system has it: on a network share that is the server's clock, the same
    // one that stamped the lock when it was made.
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), nullptr, 0);
#endif
}

std::atomic<std::chrono::milliseconds::rep>& refresh_interval_ms()
{
    static std::atomic<std::chrono::milliseconds::rep> interval{
        std::chrono::milliseconds(LOCK_REFRESH_INTERVAL).count()};
    return interval;
}

bool lock_names_this_process(const QString& lock_file)
{
    const std::optional<LockHolder> holder = read_holder(lock_file);
    return holder && holder->pid == QCoreApplication::applicationPid() && is_this_machine(*holder);
}

// Locks that another process took over. Giving one up the usual way would delete the lock file,
// which is the new holder's now, so they are kept, unreleased, until the process ends (the
// system drops the native locks of a process that ends; the file stays, as its new holder's).
void keep_unreleased(std::unique_ptr<QLockFile> lock)
{
    static std::mutex mutex;
    static std::vector<QLockFile*>* kept = new std::vector<QLockFile*>;
    const std::lock_guard guard(mutex);
    kept->push_back(lock.release());
}

} // namespace

std::unique_ptr<QLockFile> try_take_lock(const QString& lock_file)
{
    auto lock = std::make_unique<QLockFile>(lock_file);
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return lock;
    if (lock->error() != QLockFile::LockFailedError) {
        throw FileSystemError(
            QStringLiteral("[lock error %1] cannot create: '%2'").arg(int(lock->error())).arg(lock_file));
    }
    const std::optional<LockHolder> holder = read_holder(lock_file);
    if (!holder || !is_this_machine(*holder))
        return take_over_if_stale(*lock) ? std::move(lock) : nullptr;
    // Qt has found this machine's holder running. A lock in this process's own name that no code
    // here holds was left by an earlier process that had the same id: Qt sees its holder as
    // running (it is us), but the native lock that a live holder keeps on the file is gone, so
    // removing it as stale is safe.
    if (holder->pid == QCoreApplication::applicationPid() && lock->removeStaleLockFile() && lock->tryLock(0))
        return lock;
    return nullptr;
}

HeldLock::HeldLock(std::unique_ptr<QLockFile> lock)
    : lock_(std::move(lock)), refresher_(&HeldLock::renew_until_stopped, this, lock_->fileName(),
                                         std::chrono::milliseconds(refresh_interval_ms().load()))
{
}

// Stops the refresher before the lock is given up, so that no renewal touches a lock file that
// another run may already have made anew.
HeldLock::~HeldLock()
{
    {
        const std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    refresher_.join();
    if (!still_held())
        keep_unreleased(std::move(lock_));
}

bool HeldLock::still_held() const
{
    return lock_names_this_process(lock_->fileName());
}

// A plain thread, mutex and condition variable rather than std::jthread and its stop token:
// MinGW's libstdc++ builds the stop token's waits on a spin-and-sleep fallback that can miss a
// wake-up and, under Wine, hung kovalin-cli.exe at its exit.
void HeldLock::renew_until_stopped(QString path, std::chrono::milliseconds interval)
{
    std::unique_lock guard(mutex_);
    while (!wake_.wait_for(guard, interval, [this] { return stopping_; })) {
        if (lock_names_this_process(path))
            renew_file_time(path);
    }
}

void set_lock_refresh_interval_for_testing(std::chrono::milliseconds interval)
{
    refresh_interval_ms().store(
        interval.count() > 0 ? interval.count() : std::chrono::milliseconds(LOCK_REFRESH_INTERVAL).count());
}

} // namespace converter
