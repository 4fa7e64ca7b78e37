#pragma once

#include <QString>

namespace converter {

// Playing time of an MP3 in milliseconds as its audio header tells, or 0 when unknown.
// Never throws. Used to estimate how long the rest of a batch will take.
qint64 song_length_ms(const QString& mp3_file);

} // namespace converter
