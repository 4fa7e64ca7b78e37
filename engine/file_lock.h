#pragma once

#include <QLockFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace converter {

// A lock of another machine (an output folder on a share) whose file time has not been renewed
// for longer than this is stale: its holder would have renewed it (see HeldLock).
inline constexpr std::chrono::minutes FOREIGN_LOCK_STALE_AGE{10};

// QLockFile's guard beside a lock file (the lock's name plus this) for the moment a stale lock
// is removed and replaced.
inline const QString STALE_LOCK_REMOVAL_EXTENSION = QStringLiteral(".rmlock");

// How often a held lock's file time is renewed.
inline constexpr std::chrono::minutes LOCK_REFRESH_INTERVAL{1};

// Takes the lock file without waiting. A lock of this machine is stale only when its holder no
// longer runs, never by its age: a conversion can hold its lock for hours. A lock of another
// machine cannot be checked that way; it is stale once its file time is older than
// FOREIGN_LOCK_STALE_AGE. Returns the held lock, or null when a live holder has it. Throws
// FileSystemError when the lock file cannot be created.
std::unique_ptr<QLockFile> try_take_lock(const QString& lock_file);

// A lock held for longer than a moment (made from one that try_take_lock returned). Its file
// time is renewed every LOCK_REFRESH_INTERVAL from a thread of its own, so that other machines
// never take it for stale while it is held.
class HeldLock {
public:
    explicit HeldLock(std::unique_ptr<QLockFile> lock);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    QString file_name() const { return lock_->fileName(); }

    // Whether the lock file still names this process as its holder. A run that stood still for
    // longer than FOREIGN_LOCK_STALE_AGE (a machine that slept, a process stopped for ten minutes)
    // or whose clock differs from the share's may find that another machine took its lock over;
    // it must then leave the output alone. A lock that is not ours any more is neither renewed
    // nor removed when this object goes.
    bool still_held() const;

private:
    void renew_until_stopped(QString path, std::chrono::milliseconds interval);

    std::unique_ptr<QLockFile> lock_;
    std::mutex mutex_;
    std::condition_variable wake_; // wakes the refresher early only to stop it
    bool stopping_ = false;
    std::thread refresher_; // declared last: started after the members it uses
};

// Test seam: the renewal interval of locks taken from now on. Zero restores the real one.
void set_lock_refresh_interval_for_testing(std::chrono::milliseconds interval);

} // namespace converter
