#pragma once

#include <QString>

namespace converter {

// True when the file is a complete MP4 as far as its top level shows: whole boxes from the first
// byte to the last, the first an "ftyp", and among them a "moov" (the index, written last by
// FFmpeg). An unfinished or foreign file fails; only box headers are read.
bool is_complete_mp4(const QString& file);

} // namespace converter
