#pragma once

#include <QString>

namespace gui {

// The folder that holds the conversion logs: the per-user data folder
// (~/.local/share/Brelmoth/Kovalin/logs, on Windows %LOCALAPPDATA%\Brelmoth\Kovalin\logs) for a
// system-wide installation (the Debian package, cmake --install into a system prefix, the MSI:
// the installation leaves a marker file in the application folder) and for an application folder
// the user cannot write to (decided by making a file there and removing it), otherwise "logs" in
// the resource directory. Qt's form of the path (slashes).
QString log_folder_location();

// The log folder, created if missing. Throws FileSystemError, naming the folder in the display
// form, when it cannot be created.
QString ensure_log_folder();

// Test seam: puts the logs into another folder; an empty path restores the default.
// The application itself never calls this.
void set_log_folder_for_testing(const QString& folder);

} // namespace gui
