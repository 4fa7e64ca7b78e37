#pragma once

// The texts that report a conversion's outcome, in the message boxes, the conversion log and the
// command-line tool alike. Paths are passed in the form they are shown in.

#include <QString>
#include <QStringList>

#include <optional>

namespace gui {

// Result words of the conversion log.
inline const QString RESULT_SUCCESS = QStringLiteral("成功");
inline const QString RESULT_WITH_PROBLEMS = QStringLiteral("完了（問題あり）");
inline const QString RESULT_CANCELLED = QStringLiteral("キャンセル");
inline const QString RESULT_FAILED = QStringLiteral("失敗");

// Mode words of the conversion log.
inline const QString LOG_MODE_SINGLE = QStringLiteral("1曲変換");
inline const QString LOG_MODE_BATCH = QStringLiteral("一括変換");

// "1920×1080" for FHD, "720×480" otherwise.
QString profile_size_text(const QString& profile_name);

// A finished single conversion: the log's details and the message.
QString single_success_details(const QString& title, const QString& artist, const QString& album,
                               const QString& output);
QString single_success_message(const QString& profile_name, const QString& output);

// What a cancellation says of the unfinished MP4s: that they were removed, or, when another
// program held some open, which stayed (given as the program keeps them, shown one per line in
// the display form).
QString unfinished_mp4_note(const QStringList& left_behind);

// A cancelled single conversion: the log's details and the message.
QString single_cancel_details(const QStringList& left_behind = {});
QString single_cancel_message(const QStringList& left_behind = {});

// A cancelled batch's message from its summary (which names the MP4s that stayed, if any).
QString batch_cancel_message(const QString& summary, const QStringList& left_behind);

// A failed conversion's message, ending with where its log is, or that none could be written.
QString failure_message(const QString& message, const std::optional<QString>& log_path);

// "{kind}: {text}" of an unexpected failure inside its headline.
QString unexpected_error_message(const QString& general_error_text);

// The log path as the end of an outcome message, or "" when no log was written.
QString log_note(const std::optional<QString>& log_path);

} // namespace gui
