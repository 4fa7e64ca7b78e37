#pragma once

// The texts an album video is made from and comes with: FFmpeg's list of the info panels with
// the frames they start at, the chapters, and the tracklist beside the video.

#include "engine/songs/song_tags.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace converter {

// One song of an album video.
struct AlbumTrack {
    QString mp3_file;
    SongTags tags;
    qint64 start = 0;  // its first sample frame in the album's sound
    qint64 length = 0; // sample frames, as the decoder gives them
};

// The album's sound: two channels at 44.1 kHz, the sound of every video.
inline constexpr int ALBUM_SAMPLE_RATE = 44100;
inline constexpr int ALBUM_CHANNELS = 2;

inline constexpr int VIDEO_FRAMES_PER_SECOND = 30;

// The first video frame at or after the sample frame (44.1 kHz).
qint64 first_frame_at_or_after(qint64 sample);

// The tracks one after another from sample 0: each start is the sum of the lengths before it.
void place_tracks(std::vector<AlbumTrack>& tracks);

// A tag text on one line: line breaks and other control characters become blanks.
QString one_line(const QString& text);

// FFmpeg's concat list of the panels (panel_names[i] for tracks[i], names relative to the list's
// folder): each panel from the first frame at or after its song's first sample. A panel whose
// song starts on the same frame as the next one would never be shown and is left out.
QString panel_list_text(const std::vector<AlbumTrack>& tracks, const QStringList& panel_names);

// FFmpeg's metadata file with one chapter per track, titled with its TITLE, from its first sample
// to the next one's (the last to the end of the album).
QString chapters_text(const std::vector<AlbumTrack>& tracks);

// "m:ss" below an hour, "h:mm:ss" from an hour on.
QString timestamp_text(qint64 seconds);

// The tracklist for a video's description: the heading (when not empty) and a blank line, then
// one line per track, "{timestamp} {title}", the timestamp being the whole seconds the video has
// played when the track starts (the first "0:00"). Lines end with line_end, the last one too.
QString tracklist_text(const QString& heading, const std::vector<AlbumTrack>& tracks,
                       const QString& line_end = QStringLiteral("\n"));

} // namespace converter
