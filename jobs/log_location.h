#pragma once

#include <QString>

namespace gui {

// The folder that holds the conversion logs: the per-user data folder
// (~/.local/share/Brelmoth/Kovalin/logs) for a system-wide installation (the Debian package,
// cmake --install into a system prefix: the installation leaves a marker file in the
// application folder) and for an application folder the user cannot write to, otherwise "logs"
// in the resource directory.
QString log_folder_location();

// The log folder, created if missing. Throws FileSystemError when it cannot be created.
QString ensure_log_folder();

// Test seam: puts the logs into another folder; an empty path restores the default.
// The application itself never calls this.
void set_log_folder_for_testing(const QString& folder);

} // namespace gui
