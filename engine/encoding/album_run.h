#pragma once

#include "engine/encoding/album_files.h"

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

namespace converter {

// The tracklist beside an album video: "{MP4 name without .mp4}_tracklist.txt".
QString tracklist_path(const QString& output_file);

// Makes one MP4 of the tracks, which carry their measured lengths and starts (decoded_lengths,
// place_tracks): the cover on the left for the whole video, decoded once; on the right each
// track's own panel from the first frame at or after its first sample; one AAC stream of the
// tracks' sound joined without gap or overlap; one chapter per track. One FFmpeg encodes it all,
// fed the sound as the songs are decoded. Beside the MP4 it leaves the tracklist, headed by the
// heading (when not empty), in UTF-8.
//
// Everything a single song's run does holds here too (see convert): the checks of the cover and
// the output name, the output's lock, the video written in this process's folder of the work
// area and renamed into place only when complete, the watchdog, the cancel flag (may be null),
// and the same encoder options. on_progress (may be empty) hears how many sample frames of the
// album's sound FFmpeg has encoded so far. A song whose decoding fails now is named in the
// ConversionError.
void convert_album(const std::vector<AlbumTrack>& tracks, const QString& cover_file,
                   const QString& output_file, const QString& profile_name, const QString& heading,
                   const std::atomic<bool>* cancel_event = nullptr,
                   const std::function<void(qint64 encoded_samples)>& on_progress = {});

} // namespace converter
