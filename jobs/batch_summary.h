#pragma once

#include "engine/converter.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace gui {

// What a batch run counted, enough to write its summary. Paths are kept whole; the texts show
// bare file names only.
struct BatchTally {
    int success = 0;
    int individual = 0;
    int common = 0;
    int embedded = 0;
    int standard = 0;
    QStringList skipped_outputs;    // outputs left alone because they existed, in plan order
    QStringList outputs_being_made; // outputs left to another run that was making them
    QStringList missing;            // MP3s without any picture, in plan order
    QStringList failures;           // "{MP3 file name}：{error text}"
    std::optional<QString> common_cover;

    // Counts one converted song under its cover type.
    void count_success(const QString& cover_type);
    // MP3s without a picture plus failed songs; skipped outputs are no problem.
    int problem_count() const { return static_cast<int>(missing.size() + failures.size()); }
};

// The last component of a file path, by the platform's path rules.
QString bare_file_name(const QString& path);

// "・{file name}" for the first `limit` paths, one per line.
QString bulleted_file_names(const QStringList& paths, int limit);

// The multi-line report of a batch that handled every planned song. No trailing line break.
QString completed_batch_summary(const BatchTally& tally);

// The report of a batch stopped by the user. `cancelled_song` names the MP3 whose encoding was
// interrupted, or is empty when the batch stopped between songs.
QString cancelled_batch_summary(int success, int processed, int total, const QString& cancelled_song = {});
// The same when several songs were being converted at once: every interrupted MP3 is named, and
// so is every unfinished MP4 that another program kept from being removed.
QString cancelled_batch_summary(int success, int processed, int total, const QStringList& cancelled_songs,
                                const QStringList& left_behind = {});

// A summary of one shard of a batch ends with the shard it counted; the whole batch's stays as it is.
QString with_shard_note(const QString& summary, const converter::BatchShard& shard);

// The failure message of a folder in which no MP3 has any picture.
QString no_convertible_songs_message(const QStringList& missing);

// "{MP3 file name}：{error text}", one entry of the failure list.
QString failure_entry(const QString& mp3_file, const QString& error_text);

} // namespace gui
