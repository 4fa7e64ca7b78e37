#pragma once

#include <QString>

namespace converter {

// "{output base name}.__converting__.lock", beside the final MP4 in the same folder: the lock a run
// holds on its output for its whole life. When a long base name would make this name (or the
// guard QLockFile puts beside it) exceed what a file system allows (255 bytes), the base name is
// cut at a character boundary and "~{8 hex digits}" of the whole name is added, so long names that
// differ only at their end still get different locks.
QString output_lock_path(const QString& output_file);

} // namespace converter
