/*
 * Lists, removes, renames and creates files and folders, reporting failures through an error code
 * that is cleared at the start. Outside Windows the work goes to std::filesystem. On Windows,
 * windows_call_path gives long paths the extended form for system calls; listing and folder
 * creation use the system only for such paths, removal and renaming at every length. Both listing
 * routes fill FolderEntry by the same rule: a link is never also marked as a folder, and it is
 * marked as a file when it leads to one.
 */
#include "engine/long_paths.h"

#include "engine/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <filesystem>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace converter {
namespace {

namespace fs = std::filesystem;

std::vector<FolderEntry> folder_entries_through_library(const QString& folder, std::error_code& error)
{
    std::vector<FolderEntry> entries;
    fs::directory_iterator it(to_fs_path(folder.isEmpty() ? QStringLiteral(".") : folder), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code status_error;
        // symlink_status describes the entry itself, while is_regular_file below follows a link. A
        // link to a file is thus both link and file, and a link to a folder or to nothing is only
        // a link.
        const fs::file_status own = it->symlink_status(status_error);
        FolderEntry entry;
        entry.name = from_fs_path(it->path().filename());
        entry.is_link = fs::is_symlink(own);
        entry.is_folder = fs::is_directory(own);
        entry.is_file = it->is_regular_file(status_error) && !status_error;
        entries.push_back(entry);
    }
    // A listing that breaks off midway is dropped whole, so a caller does not take part of a
    // folder for all of it.
    if (error)
        entries.clear();
    return entries;
}

#ifdef Q_OS_WIN

bool is_long(const QString& path)
{
    return QDir::toNativeSeparators(path).size() >= LONG_PATH_LENGTH;
}

// Must be called right after the failed call, since another system call may replace the stored
// error.
std::error_code last_error()
{
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

bool is_missing(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// What a link leads to: the attributes of the file at its end, or none.
std::optional<DWORD> target_attributes(const std::wstring& path)
{
    // Opening without FILE_FLAG_OPEN_REPARSE_POINT follows the link to its end. Access 0 is enough
    // to read attributes, and FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all.
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    return known ? std::optional<DWORD>(information.dwFileAttributes) : std::nullopt;
}

std::vector<FolderEntry> folder_entries_through_system(const QString& folder, std::error_code& error)
{
    std::vector<FolderEntry> entries;
    const std::wstring base = windows_call_path(folder);
    WIN32_FIND_DATAW found{};
    const HANDLE search =
        FindFirstFileExW((base + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        error = last_error();
        return entries;
    }
    // The search call has already delivered the first entry, so the body runs before
    // FindNextFileW. A continue jumps to that condition and so still moves on.
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        FolderEntry entry;
        entry.name = name;
        // Every reparse point counts as a link, junctions included, so callers that skip links do
        // not enter them.
        entry.is_link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entry.is_folder = !entry.is_link && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (!entry.is_link)
            entry.is_file = !entry.is_folder;
        else if (const std::optional<DWORD> target = target_attributes(base + L"\\" + found.cFileName))
            entry.is_file = (*target & FILE_ATTRIBUTE_DIRECTORY) == 0;
        entries.push_back(entry);
    } while (FindNextFileW(search, &found));
    // Read before FindClose, which could overwrite it. FindNextFileW also returns false at the
    // normal end, and only this code tells that from a failure.
    const DWORD end = GetLastError();
    FindClose(search);
    if (end != ERROR_NO_MORE_FILES) {
        error = std::error_code(static_cast<int>(end), std::system_category());
        entries.clear();
    }
    return entries;
}

#endif

} // namespace

#ifdef Q_OS_WIN
// A long "C:/music/a" becomes "\\?\C:\music\a", and a long "//server/share/a" becomes
// "\\?\UNC\server\share\a". Shorter paths, and those already in the long form, only get native
// separators.
std::wstring windows_call_path(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    if (native.size() < LONG_PATH_LENGTH || native.startsWith(QLatin1String("\\\\?\\")))
        return native.toStdWString();
    // The long form is taken as it stands: absolute, without "." or "..", backslashes only.
    const QString full = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (full.startsWith(QLatin1String("\\\\")))
        return (QStringLiteral("\\\\?\\UNC\\") + full.mid(2)).toStdWString();
    return (QStringLiteral("\\\\?\\") + full).toStdWString();
}
#endif

std::vector<FolderEntry> folder_entries(const QString& folder, std::error_code& error)
{
    error.clear();
#ifdef Q_OS_WIN
    if (is_long(folder))
        return folder_entries_through_system(folder, error);
#endif
    return folder_entries_through_library(folder, error);
}

// Returns true only when something was removed. A missing path gives false with no error, on both
// platforms. A link goes as itself, and a folder only when empty.
bool remove_path(const QString& path, std::error_code& error)
{
    error.clear();
#ifdef Q_OS_WIN
    // Always through the system, whatever the length: its own error codes tell a file that another
    // program holds open (held_files.h), which MinGW's library reports as a plain failure.
    const std::wstring call = windows_call_path(path);
    const DWORD attributes = GetFileAttributesW(call.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (!is_missing(GetLastError()))
            error = last_error();
        return false;
    }
    // A link to a folder carries the directory attribute too and needs RemoveDirectoryW, which
    // takes away the link and not its target.
    const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (folder ? RemoveDirectoryW(call.c_str()) : DeleteFileW(call.c_str()))
        return true;
    error = last_error();
    return false;
#else
    return fs::remove(to_fs_path(path), error);
#endif
}

// Neither branch copies, so moving a file to another volume ends in an error with the source still
// in place.
void rename_replacing(const QString& from, const QString& to, std::error_code& error)
{
    error.clear();
#ifdef Q_OS_WIN
    // Through the system for every length, as remove_path.
    if (!MoveFileExW(windows_call_path(from).c_str(), windows_call_path(to).c_str(), MOVEFILE_REPLACE_EXISTING))
        error = last_error();
#else
    fs::rename(to_fs_path(from), to_fs_path(to), error);
#endif
}

void create_folders(const QString& folder, std::error_code& error)
{
    error.clear();
#ifdef Q_OS_WIN
    if (is_long(folder)) {
        // The missing folders from the outermost in, each made in turn.
        QStringList missing;
        QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        // Climbs until a folder exists. With "C:/a" present and "C:/a/b/c" wanted, missing becomes
        // "C:/a/b", "C:/a/b/c". An error other than a missing path stops the climb.
        while (GetFileAttributesW(windows_call_path(at).c_str()) == INVALID_FILE_ATTRIBUTES) {
            if (!is_missing(GetLastError())) {
                error = last_error();
                return;
            }
            missing.prepend(at);
            const QString parent = QFileInfo(at).path();
            // A root is its own parent, so without this check a missing drive would loop forever.
            if (parent == at)
                break;
            at = parent;
        }
        for (const QString& path : missing) {
            // Another program may have made the folder since the climb, so its existence is no
            // failure.
            if (!CreateDirectoryW(windows_call_path(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                error = last_error();
                return;
            }
        }
        return;
    }
#endif
    fs::create_directories(to_fs_path(folder), error);
}

} // namespace converter
