#pragma once

// The texts that report an album video's outcome, in the window, the conversion log and the
// command-line tool alike.

#include "engine/converter.h"

#include <QString>

namespace gui {

// Mode word of the conversion log.
inline const QString LOG_MODE_ALBUM = QStringLiteral("アルバム動画");

// The cover as the summary and the plan name it: "共通（cover.jpg）", "標準".
QString album_cover_text(const converter::AlbumCover& cover);

// The report of a finished album video: the video, its tracklist, the number of songs, the
// length, the cover, then the tracklist itself. Bare file names; no trailing line break.
QString completed_album_summary(const converter::AlbumPlan& plan, const QString& output_file);

// The report of an album video stopped by the user while `processed` of `total` songs were
// encoded; `cancelled_song` names the song being encoded, or is empty before the encoding began.
// An unfinished video that could not be removed (left_behind) is named at the end.
QString cancelled_album_summary(int processed, int total, const QString& cancelled_song,
                                const QStringList& left_behind = {});

// The report of an album video not made because the output existed and was to be skipped.
QString skipped_album_summary(const QString& output_file);

// The failure message of a folder without any picture for its album video.
QString album_without_cover_message();

} // namespace gui
