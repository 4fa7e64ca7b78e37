#pragma once

// The conversion log file: one UTF-8 text file per conversion outcome, shared by the window and
// the command-line tool.

#include <QDateTime>
#include <QString>

#include <optional>

namespace gui {

// What a conversion's log records about its start.
struct ConversionLogInfo {
    std::optional<QDateTime> started_at;
    QString mode;
    QString input;
    QString output;
    QString profile;
};

// Writes "{yyyy-MM-dd_HHmmss}.log" (or the first free "_2", "_3", ... name) into the folder and
// returns its path, or nothing when it could not be written completely. Never throws.
// A name tag goes after the stamp: "{stamp}_{tag}.log", "{stamp}_{tag}_2.log", ...
std::optional<QString> write_conversion_log_file(const QString& folder, const ConversionLogInfo& info,
                                                 const QString& result, const QString& details,
                                                 const QString& name_tag = {});

} // namespace gui
