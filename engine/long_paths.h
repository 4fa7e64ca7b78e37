#pragma once

// File-system calls that go around Qt, for paths of any length. Qt's own file calls take Windows
// paths past MAX_PATH by themselves; MinGW's C library, under std::filesystem, stops at MAX_PATH
// whatever the form of the path. On Windows these calls hand a long path to the system in its
// "\\?\" form, which Windows takes whatever the machine's long-path setting. Removing and renaming
// go to the system for every length on Windows (its error codes are kept); the other calls take
// shorter paths, and every call elsewhere takes every path, through std::filesystem.

#include <QString>

#include <string>
#include <system_error>
#include <vector>

namespace converter {

// What a folder holds directly, as the system lists it.
struct FolderEntry {
    QString name;
    bool is_link = false;   // a symbolic link or another reparse point
    bool is_folder = false; // a folder itself, not a link to one
    bool is_file = false;   // a regular file, or a link that leads to one
};

// The entries of a folder in the order the file system lists them, "." and ".." left out.
// Empty with the system's error when the folder cannot be listed.
std::vector<FolderEntry> folder_entries(const QString& folder, std::error_code& error);

// Removes a file, or a folder when it is empty. True when something was removed; false with no
// error when nothing was there, false with the system's error when it could not be removed (on
// Windows a Win32 error code in the system category).
bool remove_path(const QString& path, std::error_code& error);

// Renames a file, replacing an existing file of the new name in one step.
void rename_replacing(const QString& from, const QString& to, std::error_code& error);

// Creates the folder with its missing parents; no error when it exists already.
void create_folders(const QString& folder, std::error_code& error);

#ifdef Q_OS_WIN
// The form in which a path goes to a Windows file call: absolute with backslashes, and with
// "\\?\" ("\\?\UNC\" for a network path) in front when it has LONG_PATH_LENGTH UTF-16 units or
// more.
std::wstring windows_call_path(const QString& path);

// From this length on the system refuses a folder without the long form (MAX_PATH less the room
// of an 8.3 file name); files would go up to MAX_PATH.
constexpr qsizetype LONG_PATH_LENGTH = 248;
#endif

} // namespace converter
