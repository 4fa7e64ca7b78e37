#include "jobs/log_location.h"

#include "engine/app_paths.h"
#include "engine/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace gui {
namespace {

QString& log_folder_override()
{
    static QString folder;
    return folder;
}

// True when the folder exists and is writable, or can be created in a writable parent.
bool can_hold_logs(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.exists())
        return info.isDir() && info.isWritable();
    const QFileInfo parent(info.absolutePath());
    return parent.isDir() && parent.isWritable();
}

} // namespace

QString log_folder_location()
{
    const QString& override_folder = log_folder_override();
    if (!override_folder.isEmpty())
        return override_folder;
    const QString beside_application = QDir(converter::base_dir()).filePath(QStringLiteral("logs"));
    if (can_hold_logs(beside_application))
        return beside_application;
    // An installed copy whose folder the user may not write to keeps the logs per user
    // (the application data folder of organisation Brelmoth, application Kovalin).
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("Brelmoth/Kovalin/logs"));
}

QString ensure_log_folder()
{
    const QString folder = log_folder_location();
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw converter::FileSystemError(QStringLiteral("フォルダーを作成できませんでした：%1").arg(folder));
    return folder;
}

void set_log_folder_for_testing(const QString& folder)
{
    log_folder_override() = folder;
}

} // namespace gui
