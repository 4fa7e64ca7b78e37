#include "engine/process_folders.h"

#include "engine/errors.h"
#include "engine/file_lock.h"
#include "engine/link_safe_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSysInfo>

#include <map>
#include <mutex>
#include <thread>

namespace converter {
namespace {

constexpr int LOCK_ATTEMPTS = 20;
constexpr auto LOCK_RETRY_DELAY = std::chrono::milliseconds(100);

const QString LOCK_SUFFIX = QStringLiteral(".lock");

// The locks this process holds, by shared area. Threads of the window take turns with the
// work area; the mutex keeps the map itself consistent.
struct HeldLocks {
    std::mutex mutex;
    std::map<QString, std::unique_ptr<HeldLock>> by_area;
};

HeldLocks& held_locks()
{
    static HeldLocks instance;
    return instance;
}

QString lock_path(const QString& shared_area, const QString& folder_name)
{
    return QDir(shared_area).filePath(folder_name + LOCK_SUFFIX);
}

// Another clean-up may remove the empty shared area between its creation and the lock, or hold
// this lock for a moment while it sweeps a folder left by an earlier process with this id.
std::unique_ptr<HeldLock> take_own_lock(const QString& shared_area)
{
    const QString path = lock_path(shared_area, own_process_folder_name());
    QString failure;
    for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(LOCK_RETRY_DELAY);
        make_folder_without_following(shared_area, 1, false);
        try {
            if (std::unique_ptr<QLockFile> lock = try_take_lock(path))
                return std::make_unique<HeldLock>(std::move(lock));
            failure = QStringLiteral("held by another process");
        } catch (const FileSystemError& error) {
            failure = error.text();
        }
    }
    throw FileSystemError(QStringLiteral("cannot lock the work area: %1").arg(failure));
}

} // namespace

QString own_process_folder_name()
{
    static const QString name = [] {
        QString host = QSysInfo::machineHostName();
        for (QChar& c : host) {
            const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                               (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
            if (!plain)
                c = u'-';
        }
        if (host.isEmpty())
            host = QStringLiteral("localhost");
        return QStringLiteral("process_%1_%2").arg(host).arg(QCoreApplication::applicationPid());
    }();
    return name;
}

void hold_process_lock(const QString& shared_area)
{
    HeldLocks& locks = held_locks();
    const std::lock_guard guard(locks.mutex);
    if (locks.by_area.count(shared_area) == 0)
        locks.by_area.emplace(shared_area, take_own_lock(shared_area));
}

void release_process_lock(const QString& shared_area)
{
    HeldLocks& locks = held_locks();
    const std::lock_guard guard(locks.mutex);
    locks.by_area.erase(shared_area);
}

int sweep_ended_processes(const QString& shared_area, const std::function<int(const QString&)>& clean_folder)
{
    // Folders of earlier versions, named by the pid alone, are swept the same way.
    static const QRegularExpression process_entry(
        QStringLiteral("^process_([A-Za-z0-9.-]+_)?[0-9]+(\\.lock)?$"));
    const QString own = own_process_folder_name();
    QStringList folders;
    for (QString name :
         QDir(shared_area).entryList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!process_entry.match(name).hasMatch())
            continue;
        if (name.endsWith(LOCK_SUFFIX))
            name.chop(LOCK_SUFFIX.size());
        if (name != own && !folders.contains(name))
            folders.append(name);
    }

    int count = 0;
    for (const QString& name : folders) {
        try {
            const std::unique_ptr<QLockFile> lock = try_take_lock(lock_path(shared_area, name));
            if (!lock)
                continue; // its process still runs, here or on another machine
            const QString folder = QDir(shared_area).filePath(name);
            if (QFileInfo(folder).isDir())
                count += clean_folder(folder);
        } catch (...) {
            // What cannot be cleaned now stays for a later clean-up.
        }
    }
    return count;
}

} // namespace converter
