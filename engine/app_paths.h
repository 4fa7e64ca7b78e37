#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>

namespace converter {

// The application directory: the running executable's folder, links resolved.
QString base_dir();

// FFmpeg shipped beside the application: BASE_DIR/ffmpeg/ffmpeg (ffmpeg.exe on Windows).
QString bundled_ffmpeg();

// The FFmpeg that the engine checks and runs. Always the bundled one in the application.
QString ffmpeg_executable();

// The Japanese font collection used for every rendered text (face 0): on Windows meiryo.ttc in
// the system's fonts folder (FOLDERID_Fonts), on Linux Noto Sans CJK. Backslashes on Windows.
QString font_file();

// Test seams: point FFMPEG or FONT_FILE at another file; an empty path restores the default.
// The application itself never calls these.
void set_ffmpeg_executable_for_testing(const QString& path);
void set_font_file_for_testing(const QString& path);
// What an empty FONT_FILE override restores, for test machines without the system's font (the
// Windows tests under Wine have no Meiryo); empty: the system's font file.
void set_default_font_file_for_testing(const QString& path);

// Picture extensions that count as covers, in priority order.
const QStringList& image_extensions();

// Base names of a folder's common cover, in priority order.
const QStringList& common_cover_stems();

// Absolute form of a path with the links of its existing part resolved and a missing tail
// appended as it stands (std::filesystem::weakly_canonical). Relative paths are taken
// against the current folder.
QString absolute_path(const QString& path);

// Creates the folder with its missing parents. Throws FileSystemError ("[Errno N] reason:
// 'folder'") when it cannot be created or a file stands in its place.
void create_folder(const QString& folder);

// A short fixed-length name for a text: FNV-1a over its UTF-16 code units, as 8 hex digits.
QString text_hash(const QString& text);

// Conversions between Qt paths and file-system paths through the file-name encoding (UTF-16 on
// Windows, where the Qt form keeps its slashes).
std::filesystem::path to_fs_path(const QString& path);
QString from_fs_path(const std::filesystem::path& path);

} // namespace converter
