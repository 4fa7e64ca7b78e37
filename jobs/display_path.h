#pragma once

#include <QString>

#include <optional>

namespace gui {

// A path as the user's system writes it, for messages, fields and logs: with backslashes on
// Windows. Qt's own form (forward slashes) stays the one the program works with.
QString windows_display_path(const QString& path);
std::optional<QString> windows_display_path(const std::optional<QString>& path);

} // namespace gui
