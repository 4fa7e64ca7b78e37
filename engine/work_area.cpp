#include "engine/work_area.h"

#include "engine/app_paths.h"
#include "engine/errors.h"
#include "engine/file_names.h"
#include "engine/long_paths.h"
#include "engine/process_folders.h"
#include "engine/user_temp_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <thread>
#include <vector>

namespace converter {
namespace {

const char* const ENGINE_FILE_PREFIXES[] = {"info_", "preview_", "embedded_cover_", "standard_cover_",
                                            "ffmpeg_"};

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

bool remove_file(const QString& path)
{
    std::function<bool(const QString&)> override_remove;
    {
        WorkArea& area = work_area();
        const std::lock_guard lock(area.mutex);
        override_remove = area.remove_override;
    }
    if (override_remove)
        return override_remove(path);
    std::error_code error;
    return remove_path(path, error) && !error;
}

bool has_engine_prefix(const QString& file_name)
{
    for (const char* prefix : ENGINE_FILE_PREFIXES) {
        if (file_name.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// Deletes the engine's files directly inside the folder; returns (deleted, remaining).
std::pair<int, int> delete_engine_files_once(const QString& folder)
{
    int deleted = 0;
    int remaining = 0;
    std::error_code error;
    const std::vector<FolderEntry> entries = folder_entries(folder, error);
    for (const FolderEntry& entry : entries) {
        if (!entry.is_file || entry.is_link || !has_engine_prefix(entry.name))
            continue;
        if (remove_file(QDir(folder).filePath(entry.name)))
            ++deleted;
        else
            ++remaining;
    }
    return {deleted, remaining};
}

// The folders below folder (links not followed), each after the folders inside it.
void collect_folders_below(const QString& folder, QStringList& deepest_first)
{
    std::error_code error;
    for (const FolderEntry& entry : folder_entries(folder, error)) {
        if (!entry.is_folder)
            continue;
        const QString below = QDir(folder).filePath(entry.name);
        collect_folders_below(below, deepest_first);
        deepest_first.append(below);
    }
}

void remove_empty_folders_below(const QString& folder)
{
    QStringList folders;
    collect_folders_below(folder, folders);
    for (const QString& below : folders) {
        std::error_code ignored;
        remove_path(below, ignored); // only succeeds for an empty folder
    }
}

bool is_empty_folder(const QString& folder)
{
    std::error_code error;
    const bool empty = folder_entries(folder, error).empty();
    return QFileInfo(folder).isDir() && empty && !error;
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

// Deletes the engine's files in the folder (retrying files that cannot be deleted yet),
// then its empty sub-folders and the folder itself when it ends up empty. Returns the count of
// deleted files.
int clean_folder(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return 0;
    int count = 0;
    for (int attempt = 0; attempt < CLEANUP_ATTEMPTS; ++attempt) {
        const auto [deleted, remaining] = delete_engine_files_once(folder);
        count += deleted;
        if (remaining == 0)
            break;
        if (attempt < CLEANUP_ATTEMPTS - 1)
            std::this_thread::sleep_for(CLEANUP_RETRY_DELAY);
    }
    remove_empty_folders_below(folder);
    if (is_empty_folder(folder)) {
        std::error_code ignored;
        remove_path(folder, ignored);
    }
    return count;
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
        count += sweep_ended_processes(shared, clean_folder);
        if (!keep_when_empty(shared) && is_empty_folder(shared)) {
            std::error_code ignored;
            remove_path(shared, ignored);
        }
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
    if (shared == user_temp_folder())
        ensure_user_temp_folder(shared);
    else
        create_folder(shared);
    hold_process_lock(shared);
    create_folder(dir);
    return dir;
}

QString path_hash(const QString& mp3_file)
{
    return text_hash(absolute_path(mp3_file));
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

QString ffmpeg_log_path(const QString& mp3_file)
{
    return temp_file_path(
        QStringLiteral("ffmpeg_%1_%2.log").arg(path_hash(mp3_file)).arg(QDateTime::currentMSecsSinceEpoch()));
}

void set_file_removal_for_testing(std::function<bool(const QString&)> remove)
{
    WorkArea& area = work_area();
    const std::lock_guard lock(area.mutex);
    area.remove_override = std::move(remove);
}

} // namespace converter
