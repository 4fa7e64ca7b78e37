#pragma once

#include <QString>

#include <functional>

namespace converter {

// The temporary work area (TEMP_DIR): this process's own folder "process_{host}_{pid}" inside a
// folder that several processes may share: "temp" inside the output folder while a conversion
// runs or inputs are checked for a known output folder, otherwise the user's own temporary
// folder (see user_temp_folder.h and process_folders.h).
// Naming the work area creates nothing; writers call ensure_temp_dir() just before writing.

// This process's folder in the user's own temporary folder.
QString fallback_temp_dir();

// The current work area.
QString temp_dir();

// Points the work area at this process's folder in "temp" inside the given folder (made
// absolute, links resolved) and returns that path. Creates nothing.
QString set_temp_directory(const QString& output_folder);

// Points the work area back at the default.
void reset_temp_directory();

// Deletes the engine's own files (by name prefix) directly inside the current work area,
// retrying briefly for files that cannot be deleted yet, removes empty folders below it and
// the work area itself when it ends up empty. Does the same for the folders that ended
// processes left in the shared folder, never touching those of running ones, and removes the
// shared folder when nothing is left in it (except the user's own temporary folder, which
// stays). Always leaves the work area at the default.
// Returns the number of files deleted. Never throws.
int cleanup_temp_files();

// Creates the current work area with its parents, holding this process's lock in the shared
// folder, and returns its path. Throws FileSystemError when it cannot be created, or when the
// user's temporary folder fails its check.
QString ensure_temp_dir();

// 32 lower-case hex digits: the first 128 bits of SHA-256 of the MP3's absolute path (links
// resolved) in UTF-8. Wide enough that no two songs of any batch share their intermediate files.
QString path_hash(const QString& mp3_file);

// Paths of the intermediate files of one MP3, inside the current work area. The profile is
// written in lower case.
QString info_image_path(const QString& profile_name, const QString& mp3_file);
QString preview_info_image_path(const QString& profile_name, const QString& mp3_file);
QString preview_image_path(const QString& profile_name, const QString& mp3_file);
QString embedded_cover_path(const QString& mp3_file, const QString& extension);
QString standard_cover_path(const QString& profile_name, const QString& mp3_file);
QString ffmpeg_log_path(const QString& mp3_file);
// The video FFmpeg writes, renamed to the output once it is complete.
QString ffmpeg_output_path(const QString& mp3_file);
// An intermediate file of the album video made into output_file: "album_{hash}_{what}", the hash
// taken of the output's path.
QString album_file_path(const QString& output_file, const QString& what);

// Removes one of the engine's files, waiting a moment while another program holds it open
// (held_files.h). True when the file is gone, or was never there. Never throws.
bool remove_work_file(const QString& path);

// Test seam: replaces the file deletion used by the clean-up and by remove_work_file (returns
// true on success). An empty function restores the real deletion.
void set_file_removal_for_testing(std::function<bool(const QString&)> remove);

} // namespace converter
