/*
 * Picks the folder for logs: a non-empty override set through set_log_folder_for_testing wins,
 * otherwise it is "logs" under converter::base_dir(). An empty override restores the default.
 */
#include "window/log_location.h"

#include "engine/app_paths.h"

#include <QDir>

namespace gui {
namespace {

QString& log_folder_override()
{
    static QString folder;
    return folder;
}

} // namespace

QString log_folder_location()
{
    const QString& override_folder = log_folder_override();
    if (!override_folder.isEmpty())
        return override_folder;
    return QDir(converter::base_dir()).filePath(QStringLiteral("logs"));
}

void set_log_folder_for_testing(const QString& folder)
{
    log_folder_override() = folder;
}

} // namespace gui
