#include "engine/file_lock.h"

#include "engine/errors.h"

#include <QCoreApplication>

namespace converter {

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
    // A lock in this process's own name that no code here holds was left by an earlier process
    // that had the same id. Qt sees its holder as running (it is us), but the native lock that
    // a live holder keeps on the file is gone, so removing it as stale is safe.
    qint64 pid = 0;
    QString host;
    QString application;
    if (lock->getLockInfo(&pid, &host, &application) && pid == QCoreApplication::applicationPid() &&
        lock->removeStaleLockFile() && lock->tryLock(0)) {
        return lock;
    }
    return nullptr;
}

} // namespace converter
