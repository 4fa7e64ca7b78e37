#pragma once

// Naming of output files and folders, shared by the window and the command-line tool.
// Pure functions over path texts; nothing here touches the disk.

#include <QString>

namespace gui {

// The folder part of a path as typed ("" when it names no folder).
QString folder_part(const QString& path);

// The last component of a path as typed.
QString file_name_part(const QString& path);

// Joins a folder and a file name with one separator; an empty folder gives the name alone.
QString join_path(const QString& folder, const QString& name);

// "{MP3 base name}_{profile}.mp4".
QString output_name_with_profile(const QString& mp3_path, const QString& profile_name);

// The output path with ".mp4", at most one "_FHD"/"_SD" suffix removed and the profile appended.
QString normalized_single_output(const QString& output_path, const QString& profile_name);

// "{input folder name}_MP4" beside the input folder (a root gets "_MP4" inside it).
QString automatic_output_folder(const QString& input_folder);

// "{input folder name}_album_{profile}.mp4": the album video of a folder.
QString album_output_name(const QString& input_folder, const QString& profile_name);

// The album video of a folder beside the folder (a root gets it inside itself).
QString default_album_output(const QString& input_folder, const QString& profile_name);

} // namespace gui
