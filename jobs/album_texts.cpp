/*
 * Builds the Japanese report texts for an album video from a plan, counts and paths, and keeps no
 * state between calls. The finished and cancelled reports start with fixed lines and then append
 * the optional ones, so each appended piece brings its own leading line breaks. File paths are cut
 * to their last component before they are shown.
 */
#include "jobs/album_texts.h"

#include "jobs/batch_summary.h"
#include "jobs/outcome_texts.h"

namespace gui {

QString album_cover_text(const converter::AlbumCover& cover)
{
    if (cover.file.isEmpty())
        return cover.type;
    return QStringLiteral("%1（%2）").arg(cover.type, bare_file_name(cover.file));
}

QString completed_album_summary(const converter::AlbumPlan& plan, const QString& output_file)
{
    // The plan's length counts samples; dividing by the rate leaves whole seconds, and 2.9 seconds
    // of sound is shown as 2.
    const qint64 seconds = converter::album_length(plan) / converter::ALBUM_SAMPLE_RATE;
    QString summary =
        QStringLiteral("アルバム動画：%1\nトラックリスト：%2\n曲数：%3曲\n長さ：%4")
            .arg(bare_file_name(output_file), bare_file_name(converter::tracklist_path(output_file)))
            .arg(plan.tracks.size())
            .arg(converter::timestamp_text(seconds));
    if (plan.cover)
        summary += QStringLiteral("\nジャケット：%1").arg(album_cover_text(*plan.cover));
    // Trimming drops white space at both ends of the list, so the report ends without a line
    // break.
    return summary + QStringLiteral("\n\n【トラックリスト】\n") +
           converter::tracklist_text(QString(), plan.tracks).trimmed();
}

QString cancelled_album_summary(int processed, int total, const QString& cancelled_song,
                                const QStringList& left_behind)
{
    QString summary = QStringLiteral("アルバム動画の作成をキャンセルしました。\n\n処理済み：%1/%2曲")
                          .arg(processed)
                          .arg(total);
    if (!cancelled_song.isEmpty())
        summary += QStringLiteral("\nキャンセルした曲：%1").arg(bare_file_name(cancelled_song));
    // With 3 of 10 processed this shows 7.
    summary += QStringLiteral("\n未処理：%1曲").arg(total - processed);
    if (!left_behind.isEmpty())
        summary += QStringLiteral("\n\n") + unfinished_mp4_note(left_behind);
    return summary;
}

QString skipped_album_summary(const QString& output_file)
{
    return QStringLiteral("既存アルバム動画をスキップ：%1").arg(bare_file_name(output_file));
}

QString album_without_cover_message()
{
    return QStringLiteral(
        "アルバム動画のジャケット画像がありません。\n\n"
        "cover・folder・albumという名前の共通画像、またはMP3埋め込みジャケットが必要です。");
}

} // namespace gui
