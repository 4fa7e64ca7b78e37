/*
 * Builds the Japanese texts that report how a conversion ended, by filling fixed templates with
 * values the caller has already formatted. Only the paths of unfinished MP4s are turned into the
 * display form here, inside the note that both cancel messages share. The functions keep no state
 * and can be called in any order.
 */
#include "jobs/outcome_texts.h"

#include "jobs/display_path.h"

namespace gui {

QString profile_size_text(const QString& profile_name)
{
    // The match is exact and case-sensitive: any name but "FHD", even "fhd", gives 720×480.
    return profile_name == QLatin1String("FHD") ? QStringLiteral("1920×1080") : QStringLiteral("720×480");
}

QString single_success_details(const QString& title, const QString& artist, const QString& album,
                               const QString& output)
{
    // One arg call fills all four places in a single pass, so a title containing "%2" stays as it
    // is; chained calls would replace it with a later value.
    return QStringLiteral("タイトル：%1\nアーティスト：%2\nアルバム：%3\n作成MP4：%4")
        .arg(title, artist, album, output);
}

QString single_success_message(const QString& profile_name, const QString& output)
{
    return QStringLiteral("%1（%2）のMP4を作成しました。\n\n%3")
        .arg(profile_name, profile_size_text(profile_name), output);
}

QString unfinished_mp4_note(const QStringList& left_behind)
{
    if (left_behind.isEmpty())
        return QStringLiteral("未完成のMP4は削除しました。");
    QStringList shown;
    for (const QString& path : left_behind)
        shown.append(windows_display_path(path));
    return QStringLiteral("未完成のMP4を削除できませんでした。ほかのプログラムが使用している可能性があります。\n") +
           shown.join(QLatin1Char('\n'));
}

QString single_cancel_details(const QStringList& left_behind)
{
    // With nothing left behind the log gets its own shorter sentence; otherwise it lists the same
    // paths as the message box.
    const QString note = left_behind.isEmpty() ? QStringLiteral("未完成MP4は削除しました。")
                                               : unfinished_mp4_note(left_behind);
    return QStringLiteral("ユーザー操作により変換を中止しました。\n") + note;
}

QString single_cancel_message(const QStringList& left_behind)
{
    return QStringLiteral("変換をキャンセルしました。\n\n") + unfinished_mp4_note(left_behind);
}

QString batch_cancel_message(const QString& summary, const QStringList& left_behind)
{
    QString text = summary + QStringLiteral("\n\nすでに正常変換済みのMP4は残しています。");
    // When files stayed, the list only suppresses the claim that they were deleted; its paths are
    // not added here.
    if (left_behind.isEmpty())
        text += QLatin1Char('\n') + unfinished_mp4_note(left_behind);
    return text;
}

QString failure_message(const QString& message, const std::optional<QString>& log_path)
{
    const QString log_text = log_path ? QStringLiteral("\n\n【変換ログ】\n%1").arg(*log_path)
                                      : QStringLiteral("\n\n変換ログは保存できませんでした。");
    // The log part is appended after the substitution, so percent signs in the error text cannot
    // disturb it.
    return QStringLiteral("変換を完了できませんでした。\n\n【エラー内容】\n%1").arg(message) + log_text;
}

QString unexpected_error_message(const QString& general_error_text)
{
    return QStringLiteral("予期しないエラーが発生しました。\n\n%1").arg(general_error_text);
}

QString log_note(const std::optional<QString>& log_path)
{
    // The text brings its own blank line, so a caller can append the result unconditionally.
    return log_path ? QStringLiteral("\n\n変換ログ：\n%1").arg(*log_path) : QString();
}

} // namespace gui
