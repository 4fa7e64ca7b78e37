#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace converter {

// Takes the lock file without waiting. Only a holder that no longer runs makes a lock stale,
// never its age: a conversion can hold its lock for hours. Returns the held lock, or null when
// a running process holds it. Throws FileSystemError when the lock file cannot be created.
std::unique_ptr<QLockFile> try_take_lock(const QString& lock_file);

} // namespace converter
