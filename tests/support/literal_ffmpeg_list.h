#pragma once

#include <QStringList>

namespace testing_support {

// The argument list as the conversion's design first wrote it, for the same files as the
// engine's list: the cover looped by its reader ("-loop 1") and read again for every frame, both
// pictures read by whichever reader FFmpeg picks, no loop filter in the graph. The engine's list
// must give the same video with less work.
QStringList literal_ffmpeg_list(QStringList engine_list);

} // namespace testing_support
