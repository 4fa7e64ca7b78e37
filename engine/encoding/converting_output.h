#pragma once

#include <QString>

namespace converter {

// Names of the files a run keeps beside its final MP4, in the same folder.
// "{output base name}.__converting__.mp4", the file FFmpeg writes. When a long base name would
// make this name, or that of the lock below, exceed what a file system allows (255 bytes), the
// base name is cut at a character boundary and "~{8 hex digits}" of the whole name is added, so
// long names that differ only at their end still get different files.
QString converting_output_path(const QString& output_file);

// "{same stem}.__converting__.lock": the lock a run holds on its output for its whole life.
QString output_lock_path(const QString& output_file);

} // namespace converter
