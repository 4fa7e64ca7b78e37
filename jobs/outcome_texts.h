#pragma once

// The texts that report a conversion's outcome, in the message boxes, the conversion log and the
// command-line tool alike. Paths are passed in the form they are shown in.

#include <QString>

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

// A cancelled single conversion: the log's details and the message.
QString single_cancel_details();
QString single_cancel_message();

// A failed conversion's message, ending with where its log is, or that none could be written.
QString failure_message(const QString& message, const std::optional<QString>& log_path);

// "{kind}: {text}" of an unexpected failure inside its headline.
QString unexpected_error_message(const QString& general_error_text);

// The log path as the end of an outcome message, or "" when no log was written.
QString log_note(const std::optional<QString>& log_path);

} // namespace gui
