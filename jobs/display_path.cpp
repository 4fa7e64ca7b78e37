#include "jobs/display_path.h"

namespace gui {

QString windows_display_path(const QString& path)
{
#ifdef Q_OS_WIN
    QString display = path;
    return display.replace(QLatin1Char('/'), QLatin1Char('\\'));
#else
    // On Linux a backslash is an ordinary file-name character: the native form is the path itself.
    return path;
#endif
}

std::optional<QString> windows_display_path(const std::optional<QString>& path)
{
    if (!path)
        return std::nullopt;
    return windows_display_path(*path);
}

} // namespace gui
