#include "jobs/log_location.h"

#include "engine/app_paths.h"
#include "engine/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace gui {
namespace {

// Written by a system-wide installation into the application folder.
const QString SYSTEM_WIDE_MARKER = QStringLiteral(KOVALIN_SYSTEM_WIDE_MARKER);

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
    // The per-user data folder of organisation Brelmoth, application Kovalin.
    const QString per_user = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                                 .filePath(QStringLiteral("Brelmoth/Kovalin/logs"));
    // An application folder that belongs to the system is never written to, not even by root:
    // its package manager owns it and would find it not empty when it removes the application.
    if (QFileInfo::exists(QDir(converter::base_dir()).filePath(SYSTEM_WIDE_MARKER)))
        return per_user;
    // A folder of the user's own (a build, a portable install) keeps the logs beside the
    // executable; one the user may not write to leaves them per user as well.
    const QString beside_application = QDir(converter::base_dir()).filePath(QStringLiteral("logs"));
    return can_hold_logs(beside_application) ? beside_application : per_user;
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
