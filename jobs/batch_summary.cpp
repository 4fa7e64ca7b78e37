/*
 * Turns the counts and paths of a batch run into the Japanese texts that report it. The tally is
 * filled while the batch runs, and the summaries only read it afterwards. Counts are given in
 * full, while the lists of names are cut to fixed lengths. The optional parts are added after the
 * fixed lines, and the shard note is put on last, around a summary that is already complete.
 */
#include "jobs/batch_summary.h"

#include "engine/profiles.h"
#include "jobs/outcome_texts.h"

#include <QFileInfo>

namespace gui {

namespace {

constexpr int SKIPPED_LIST_LIMIT = 20;
constexpr int BEING_MADE_LIST_LIMIT = 20;
constexpr int MISSING_LIST_LIMIT = 20;
constexpr int FAILURE_LIST_LIMIT = 10;

// Keeps the order of the entries and says nothing about those beyond the limit. A shorter list is
// taken whole, and an empty one gives an empty string.
QString bulleted(const QStringList& entries, int limit)
{
    QStringList lines;
    for (const QString& entry : entries.mid(0, limit))
        lines.append(QStringLiteral("・%1").arg(entry));
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void BatchTally::count_success(const QString& cover_type)
{
    // The success is counted before the type is looked at: a type that matches none of the four
    // still counts as a success, and the four counters then add up to less than the total.
    ++success;
    if (cover_type == converter::COVER_TYPE_INDIVIDUAL)
        ++individual;
    else if (cover_type == converter::COVER_TYPE_COMMON)
        ++common;
    else if (cover_type == converter::COVER_TYPE_EMBEDDED)
        ++embedded;
    else if (cover_type == converter::COVER_TYPE_STANDARD)
        ++standard;
}

QString bare_file_name(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString bulleted_file_names(const QStringList& paths, int limit)
{
    QStringList names;
    // Cutting here avoids taking names that would not be shown; the limit passed on to bulleted()
    // then removes nothing more.
    for (const QString& path : paths.mid(0, limit))
        names.append(bare_file_name(path));
    return bulleted(names, limit);
}

QString completed_batch_summary(const BatchTally& tally)
{
    // The order of these lines matters: the line on outputs being made is inserted at index 2,
    // right after the one on skipped outputs. A new line placed ahead of them must move that index
    // too.
    QStringList parts{
        QStringLiteral("変換成功：%1曲").arg(tally.success),
        QStringLiteral("既存MP4をスキップ：%1曲").arg(tally.skipped_outputs.size()),
        QStringLiteral("個別ジャケット使用：%1曲").arg(tally.individual),
        QStringLiteral("共通ジャケット使用：%1曲").arg(tally.common),
        QStringLiteral("埋め込みジャケット使用：%1曲").arg(tally.embedded),
        QStringLiteral("標準ジャケット使用：%1曲").arg(tally.standard),
        QStringLiteral("画像なしでスキップ：%1曲").arg(tally.missing.size()),
        QStringLiteral("変換エラー：%1曲").arg(tally.failures.size()),
    };
    // Only a batch that shared its output folder with other runs meets outputs being made.
    if (!tally.outputs_being_made.isEmpty())
        parts.insert(
            2, QStringLiteral("別の変換が作成中のためスキップ：%1曲").arg(tally.outputs_being_made.size()));
    // The heading's own line break and the one added by the final join leave a blank line before
    // each list.
    if (!tally.skipped_outputs.isEmpty())
        parts.append(QStringLiteral("\n既存MP4のためスキップしたファイル：\n") +
                     bulleted_file_names(tally.skipped_outputs, SKIPPED_LIST_LIMIT));
    if (!tally.outputs_being_made.isEmpty())
        parts.append(QStringLiteral("\n別の変換が作成中のためスキップしたファイル：\n") +
                     bulleted_file_names(tally.outputs_being_made, BEING_MADE_LIST_LIMIT));
    if (tally.common_cover)
        parts.append(QStringLiteral("\n検出した共通ジャケット：%1").arg(bare_file_name(*tally.common_cover)));
    if (!tally.missing.isEmpty())
        parts.append(QStringLiteral("\n画像が見つからなかったMP3：\n") +
                     bulleted_file_names(tally.missing, MISSING_LIST_LIMIT));
    // These entries are finished texts, not paths, so they go straight to bulleted(). Taking a
    // bare file name from them would cut everything before a slash in the error text.
    if (!tally.failures.isEmpty())
        parts.append(QStringLiteral("\n変換できなかったMP3：\n") +
                     bulleted(tally.failures, FAILURE_LIST_LIMIT));
    return parts.join(QLatin1Char('\n'));
}

QString cancelled_batch_summary(int success, int processed, int total, const QString& cancelled_song)
{
    // An empty name must become an empty list. A list holding one empty string would choose the
    // wording that names a cancelled song and leave that name blank.
    return cancelled_batch_summary(success, processed, total,
                                   cancelled_song.isEmpty() ? QStringList() : QStringList{cancelled_song});
}

QString cancelled_batch_summary(int success, int processed, int total, const QStringList& cancelled_songs,
                                const QStringList& left_behind)
{
    // One-pass arg(): a file name holding "%1" must not be taken for a placeholder.
    const QString remaining = QString::number(total - processed);
    QString summary;
    if (cancelled_songs.isEmpty()) {
        summary = QStringLiteral(
                      "一括変換をキャンセルしました。\n\n変換成功：%1曲\n処理済み：%2/%3曲\n未処理：%4曲")
                      .arg(QString::number(success), QString::number(processed), QString::number(total), remaining);
    } else {
        QStringList names;
        for (const QString& song : cancelled_songs)
            names.append(bare_file_name(song));
        // The numbers are turned into strings because the arg() that fills all places in one pass
        // takes strings only. With 3 successes and 5 of 12 processed, the last place shows 7.
        summary = QStringLiteral("一括変換をキャンセルしました。\n\n変換成功：%1曲\n処理済み：%2/"
                                 "%3曲\nキャンセルした曲：%4\n未処理：%5曲")
                      .arg(QString::number(success), QString::number(processed), QString::number(total),
                           names.join(QStringLiteral("、")), remaining);
    }
    if (!left_behind.isEmpty())
        summary += QStringLiteral("\n\n") + unfinished_mp4_note(left_behind);
    return summary;
}

QString with_shard_note(const QString& summary, const converter::BatchShard& shard)
{
    if (shard.is_whole())
        return summary;
    // Shard index 2 with count 4 ends the text with "分担：2/4".
    return summary + QStringLiteral("\n\n分担：%1/%2").arg(shard.index).arg(shard.count);
}

QString no_convertible_songs_message(const QStringList& missing)
{
    return QStringLiteral("変換可能な組み合わせがありません。\n\nMP3と同名の画像、cover・folder・albumという"
                          "名前の共通画像、"
                          "またはMP3埋め込みジャケットが必要です。\n\n") +
           bulleted_file_names(missing, MISSING_LIST_LIMIT);
}

QString failure_entry(const QString& mp3_file, const QString& error_text)
{
    // Both texts go in with one arg() call, so a "%2" inside the file name stays as it is.
    return QStringLiteral("%1：%2").arg(bare_file_name(mp3_file), error_text);
}

} // namespace gui
