#include "jobs/log_location.h"

#include "engine/app_paths.h"
#include "engine/errors.h"
#include "jobs/display_path.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace gui {
namespace {

// Written by a system-wide installation into the application folder.
const QString SYSTEM_WIDE_MARKER = QStringLiteral(KOVALIN_SYSTEM_WIDE_MARKER);

QString& log_folder_override()
{
    static QString folder;
    return folder;
}

// Whether a file can be made in the folder, found by making one and removing it again: the
// permission bits say too little (Windows' NTFS permissions, a read-only mount, an attribute).
bool can_write_into(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".kovalin-write-test-XXXXXX")));
    probe.setAutoRemove(false);
    if (!probe.open())
        return false;
    probe.close();
    return probe.remove();
}

// True when the folder can be written, or can be created in a folder that can.
bool can_hold_logs(const QString& folder)
{
    const QFileInfo info(folder);
    if (info.exists())
        return can_write_into(folder);
    return can_write_into(info.absolutePath());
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
        throw converter::FileSystemError(
            QStringLiteral("フォルダーを作成できませんでした：%1").arg(windows_display_path(folder)));
    return folder;
}

void set_log_folder_for_testing(const QString& folder)
{
    log_folder_override() = folder;
}

} // namespace gui
