#pragma once

#include "engine/encoding/album_files.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace converter {

inline constexpr int MAX_ALBUM_SONGS = 1000;
inline constexpr std::chrono::hours MAX_ALBUM_LENGTH{12};

// The picture on the left of an album video and where it came from.
struct AlbumCover {
    QString type; // COVER_TYPE_CHOSEN, _COMMON, _EMBEDDED (file: the MP3 that holds it) or _STANDARD
    QString file; // the picture, or the MP3 whose picture it is; empty for the standard cover
};

struct AlbumPlan {
    QString folder;
    std::vector<AlbumTrack> tracks;  // in playing order; lengths and starts once measured
    std::optional<AlbumCover> cover; // nothing: no picture, and the standard cover not allowed
    QString album_name;              // the first song's ALBUM, else the folder's name
};

struct AlbumOptions {
    std::optional<QString> cover_file; // the user's own cover
    bool standard_cover = false;       // without any picture, the standard cover with the album's name
};

// Plans the album video of every MP3 directly inside the folder: their tags, their playing order
// (album_order) and the cover: the user's own, else the folder's common cover, else the picture
// embedded in the first song (in order) that has one, else the standard cover when allowed.
// Decodes nothing and writes nothing. Throws ConversionError: FFmpeg missing, the folder missing,
// no MP3 in it, more than MAX_ALBUM_SONGS songs; ConversionCancelled when cancel_event is set.
AlbumPlan plan_album(const QString& folder, const AlbumOptions& options = {},
                     const std::atomic<bool>* cancel_event = nullptr);

// Decodes every song of the plan to learn its length, and places the tracks one after another.
// on_measured (may be empty) hears how many songs are measured. Throws ConversionError for a song
// that cannot be decoded (naming it) and for an album longer than MAX_ALBUM_LENGTH;
// ConversionCancelled.
void measure_album(AlbumPlan& plan, const std::atomic<bool>* cancel_event = nullptr,
                   const std::function<void(int measured)>& on_measured = {});

// Throws ConversionError when an album of this many sample frames is longer than
// MAX_ALBUM_LENGTH.
void check_album_length(qint64 samples);

// The whole album's length in sample frames (44.1 kHz), once measured.
qint64 album_length(const AlbumPlan& plan);

// The picture file to encode: the cover's own file, the embedded picture extracted into the work
// area, or the standard cover drawn there. Throws ConversionError when the plan has no cover or
// the embedded picture has gone since the plan was made.
QString album_cover_file(const AlbumPlan& plan, const QString& profile_name);

} // namespace converter
