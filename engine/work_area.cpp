#include "engine/work_area.h"

#include "engine/app_paths.h"
#include "engine/errors.h"
#include "engine/file_names.h"
#include "engine/held_files.h"
#include "engine/link_safe_folders.h"
#include "engine/process_folders.h"
#include "engine/user_temp_folder.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace converter {
namespace {

const char* const ENGINE_FILE_PREFIXES[] = {"info_",           "preview_", "embedded_cover_",
                                            "standard_cover_", "ffmpeg_",  "album_"};

constexpr int CLEANUP_ATTEMPTS = 5;
constexpr auto CLEANUP_RETRY_DELAY = std::chrono::milliseconds(100);

// The window sequences its uses of the work area so they never overlap; the lock only keeps
// the QString itself safe to copy across threads.
struct WorkArea {
    std::mutex mutex;
    QString current;
    std::function<bool(const QString&)> remove_override;
};

WorkArea& work_area()
{
    static WorkArea instance{{}, fallback_temp_dir(), {}};
    return instance;
}

void set_current(const QString& path)
{
    WorkArea& area = work_area();
    const std::lock_guard lock(area.mutex);
    area.current = path;
}

bool has_engine_prefix(const QString& file_name)
{
    for (const char* prefix : ENGINE_FILE_PREFIXES) {
        if (file_name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

QString temp_file_path(const QString& name)
{
    return QDir(temp_dir()).filePath(name);
}

// The folder that this process's work area shares with other processes.
QString shared_area_of(const QString& work_area)
{
    return QFileInfo(work_area).path();
}

// Deletes the engine's files in a process folder (retrying files that cannot be deleted yet),
// then its empty sub-folders and the folder itself when it ends up empty. Neither the shared area
// nor the process folder nor anything in it is followed as a link. Returns the count of deleted
// files.
int clean_folder(const QString& folder)
{
    EngineFileRemoval removal;
    removal.is_engine_file = has_engine_prefix;
    {
        WorkArea& area = work_area();
        const std::lock_guard lock(area.mutex);
        removal.remove_instead = area.remove_override;
    }
    return clean_folder_without_following(folder, 2, removal, CLEANUP_ATTEMPTS, CLEANUP_RETRY_DELAY);
}

} // namespace

QString fallback_temp_dir()
{
    static const QString dir = QDir(user_temp_folder()).filePath(own_process_folder_name());
    return dir;
}

QString temp_dir()
{
    WorkArea& area = work_area();
    const std::lock_guard lock(area.mutex);
    return area.current;
}

QString set_temp_directory(const QString& output_folder)
{
    const QString path =
        QDir(absolute_path(output_folder)).filePath(QStringLiteral("temp/") + own_process_folder_name());
    set_current(path);
    return path;
}

void reset_temp_directory()
{
    set_current(fallback_temp_dir());
}

int cleanup_temp_files()
{
    int count = 0;
    try {
        const QString own = temp_dir();
        const QString shared = shared_area_of(own);
        count += clean_folder(own);
        // Our files are gone, or stay locked until a later clean-up: only then may others sweep
        // them, once this process has ended.
        if (!QFileInfo::exists(own))
            release_process_lock(shared);
        // A link planted in place of the shared area is removed as a link, and nothing it points
        // to is looked at.
        if (!QFileInfo(shared).isSymLink())
            count += sweep_ended_processes(shared, clean_folder);
        if (!keep_when_empty(shared))
            remove_empty_folder_without_following(shared, 1);
    } catch (...) {
        // The clean-up never fails its caller; what could not be removed stays for the next one.
    }
    reset_temp_directory();
    return count;
}

QString ensure_temp_dir()
{
    const QString dir = temp_dir();
    const QString shared = shared_area_of(dir);
    // The lock comes before the folder, so that no clean-up takes the new folder for one that
    // an ended process left.
    if (shared == user_temp_folder()) {
        ensure_user_temp_folder(shared);
    } else {
        create_folder(QFileInfo(shared).path());
        make_folder_without_following(shared, 1, false);
    }
    hold_process_lock(shared);
    // Closed to everyone else: FFmpeg writes the video here, and nobody may put a link in its way.
    make_folder_without_following(dir, 2, true);
    return dir;
}

QString path_hash(const QString& mp3_file)
{
    const QByteArray digest =
        QCryptographicHash::hash(absolute_path(mp3_file).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.first(16).toHex());
}

QString info_image_path(const QString& profile_name, const QString& mp3_file)
{
    return temp_file_path(QStringLiteral("info_%1_%2.png").arg(profile_name.toLower(), path_hash(mp3_file)));
}

QString preview_info_image_path(const QString& profile_name, const QString& mp3_file)
{
    return temp_file_path(
        QStringLiteral("preview_info_%1_%2.png").arg(profile_name.toLower(), path_hash(mp3_file)));
}

QString preview_image_path(const QString& profile_name, const QString& mp3_file)
{
    return temp_file_path(
        QStringLiteral("preview_%1_%2.png").arg(profile_name.toLower(), path_hash(mp3_file)));
}

QString embedded_cover_path(const QString& mp3_file, const QString& extension)
{
    return temp_file_path(QStringLiteral("embedded_cover_%1%2").arg(path_hash(mp3_file), extension));
}

QString standard_cover_path(const QString& profile_name, const QString& mp3_file)
{
    return temp_file_path(
        QStringLiteral("standard_cover_%1_%2.png").arg(profile_name.toLower(), path_hash(mp3_file)));
}

QString ffmpeg_output_path(const QString& mp3_file)
{
    return temp_file_path(QStringLiteral("ffmpeg_%1.mp4").arg(path_hash(mp3_file)));
}

QString album_file_path(const QString& output_file, const QString& what)
{
    return temp_file_path(QStringLiteral("album_%1_%2").arg(path_hash(output_file), what));
}

QString ffmpeg_log_path(const QString& mp3_file)
{
    return temp_file_path(
        QStringLiteral("ffmpeg_%1_%2.log").arg(path_hash(mp3_file)).arg(QDateTime::currentMSecsSinceEpoch()));
}

bool remove_work_file(const QString& path)
{
    std::function<bool(const QString&)> remove_override;
    {
        WorkArea& area = work_area();
        const std::lock_guard lock(area.mutex);
        remove_override = area.remove_override;
    }
    if (path.isEmpty() || !QFileInfo::exists(path))
        return true;
    if (remove_override)
        return remove_override(path) || !QFileInfo::exists(path);
    std::error_code error;
    return remove_path_patiently(path, error) || !QFileInfo::exists(path);
}

void set_file_removal_for_testing(std::function<bool(const QString&)> remove)
{
    WorkArea& area = work_area();
    const std::lock_guard lock(area.mutex);
    area.remove_override = std::move(remove);
}

} // namespace converter
