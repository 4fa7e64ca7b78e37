#pragma once

#include <QString>

namespace gui {

// The folder that holds the conversion logs: "logs" in the resource directory, or in the
// per-user data folder when the application folder cannot be written (an installed copy).
QString log_folder_location();

// The log folder, created if missing. Throws FileSystemError when it cannot be created.
QString ensure_log_folder();

// Test seam: puts the logs into another folder; an empty path restores the default.
// The application itself never calls this.
void set_log_folder_for_testing(const QString& folder);

} // namespace gui
