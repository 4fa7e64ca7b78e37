#include "engine/work_area.h"

#include "engine/app_paths.h"
#include "engine/errors.h"
#include "engine/file_names.h"
#include "engine/process_folders.h"
#include "engine/user_temp_folder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace converter {
namespace {

namespace fs = std::filesystem;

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
    return fs::remove(to_fs_path(path), error) && !error;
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
std::pair<int, int> delete_engine_files_once(const fs::path& folder)
{
    int deleted = 0;
    int remaining = 0;
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return {0, 0};
    for (const fs::directory_entry& entry : it) {
        std::error_code status_error;
        if (!fs::is_regular_file(entry.symlink_status(status_error)) || status_error)
            continue;
        const QString name = from_fs_path(entry.path().filename());
        if (!has_engine_prefix(name))
            continue;
        if (remove_file(from_fs_path(entry.path())))
            ++deleted;
        else
            ++remaining;
    }
    return {deleted, remaining};
}

void remove_empty_folders_below(const fs::path& folder)
{
    std::vector<std::pair<int, fs::path>> entries;
    std::error_code error;
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, error);
    if (error)
        return;
    for (; it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            return;
        entries.emplace_back(it.depth(), it->path());
    }
    if (error)
        return;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [depth, path] : entries) {
        std::error_code ignored;
        if (fs::is_directory(fs::symlink_status(path, ignored)))
            fs::remove(path, ignored); // only succeeds for an empty folder
    }
}

QString temp_file_path(const QString& name)
{
    return QDir(temp_dir()).filePath(name);
}

void create_folder_or_throw(const QString& dir)
{
    std::error_code error;
    fs::create_directories(to_fs_path(dir), error);
    if (error || !QFileInfo(dir).isDir()) {
        throw FileSystemError(
            QStringLiteral("[Errno %1] %2: '%3'")
                .arg(error ? error.value() : 17)
                .arg(error ? QString::fromStdString(error.message()) : QStringLiteral("File exists"), dir));
    }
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
    const fs::path target = to_fs_path(folder);
    std::error_code error;
    if (!fs::is_directory(target, error))
        return 0;
    int count = 0;
    for (int attempt = 0; attempt < CLEANUP_ATTEMPTS; ++attempt) {
        const auto [deleted, remaining] = delete_engine_files_once(target);
        count += deleted;
        if (remaining == 0)
            break;
        if (attempt < CLEANUP_ATTEMPTS - 1)
            std::this_thread::sleep_for(CLEANUP_RETRY_DELAY);
    }
    remove_empty_folders_below(target);
    if (fs::is_directory(target, error) && fs::is_empty(target, error) && !error)
        fs::remove(target, error);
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
        std::error_code error;
        const fs::path shared_path = to_fs_path(shared);
        if (!keep_when_empty(shared) && fs::is_directory(shared_path, error) &&
            fs::is_empty(shared_path, error) && !error)
            fs::remove(shared_path, error);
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
        create_folder_or_throw(shared);
    hold_process_lock(shared);
    create_folder_or_throw(dir);
    return dir;
}

QString path_hash(const QString& mp3_file)
{
    // FNV-1a over the UTF-16 code units of the absolute path.
    const QString text = absolute_path(mp3_file);
    quint32 hash = 2166136261u;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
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
