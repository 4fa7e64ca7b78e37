#pragma once

#include "engine/profiles.h"

#include <QString>
#include <QStringList>

namespace converter {

// The filter graph that puts the cover (input 0), fitted into a centred square, beside the info
// panel (input 1) and labels the frame "[v]".
QString filter_graph(const VideoProfile& profile);

// FFmpeg's arguments after the program itself, in their fixed order. Every path must be
// absolute, so that no file name (one starting with "-", say) can be taken for an option. The
// cover is read by the single-picture reader that its signature calls for, once.
QStringList ffmpeg_arguments(const VideoProfile& profile, const QString& cover_file,
                             const QString& info_image, const QString& mp3_file, const QString& output_file);

// The album's filter graph: the cover as in filter_graph, the panels of input 1 each from its own
// frame on, both turned into exactly thirty frames a second.
QString album_filter_graph(const VideoProfile& profile);

// FFmpeg's arguments for an album video: the cover, FFmpeg's list of the panels, the album's sound
// as two channels of 32-bit floats at 44.1 kHz on standard input, and the chapters, encoded with
// the options of a single song.
QStringList album_ffmpeg_arguments(const VideoProfile& profile, const QString& cover_file,
                                   const QString& panel_list, const QString& chapters_file,
                                   const QString& output_file);

} // namespace converter
