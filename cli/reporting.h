#pragma once

// How the commands end: the conversion log, the failure message, the interruption, and the
// clean-up of the work area.

#include "jobs/conversion_log_file.h"

#include <QString>

#include <optional>

namespace cli {

// Writes the conversion log as the window writes it and returns its path in the user's form
// (see windows_display_path); a log that cannot be
// written only shortens the report (nothing), the conversion is not affected.
std::optional<QString> write_log(const gui::ConversionLogInfo& info, const QString& result,
                                 const QString& details, const QString& name_tag = {});

// What preview, plan, tags and a batch still planning print when a signal stops them; returns
// the exit status.
int report_interruption();

// Reports the failure being handled and returns the exit status: an interruption as above, a
// ConversionError by its own text, anything else as "{kind}: {text}". Call inside a catch block
// only.
int report_current_failure();

// Cleans the work area whatever way the command ends.
struct WorkAreaCleanup {
    WorkAreaCleanup() = default;
    WorkAreaCleanup(const WorkAreaCleanup&) = delete;
    WorkAreaCleanup& operator=(const WorkAreaCleanup&) = delete;
    ~WorkAreaCleanup();
};

} // namespace cli
