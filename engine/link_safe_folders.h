#pragma once

// The engine's folders inside folders that others may write to: "temp" in an output folder (on a
// share, every machine and user that converts into it) and the process folders in it. Nothing
// found at those names is ever followed as a link. On Linux every step goes from an opened folder
// to the next name (openat with O_NOFOLLOW, unlinkat), so a link planted at "temp", at a process
// folder or inside one is removed as a link, and whatever it points to is never touched.

#include <QString>

#include <chrono>
#include <functional>

namespace converter {

// What to delete of a folder's files: a test on the file name, and the deletion itself (a test
// seam may stand in for it; it gets the file's path and returns whether it went).
struct EngineFileRemoval {
    std::function<bool(const QString& name)> is_engine_file;
    std::function<bool(const QString& path)> remove_instead; // empty: the file system's own
};

// The last `unfollowed` names of `folder` (2 for a process folder: the shared area, such as "temp",
// and the folder in it; the names before them are the user's own path) are reached without
// following a link: a link at any of them is removed as a link and nothing more is done. Inside the
// folder, deletes the files (and links) that removal.is_engine_file accepts, up
// to `attempts` times with `retry_delay` between them while some cannot be deleted yet (on Windows
// longer while another program holds one open: up to HELD_FILE_PATIENCE of held_files.h); then
// removes the empty folders below it, deepest first, never entering a link; then the folder
// itself when it is empty. Returns the number of files deleted. Never throws.
int clean_folder_without_following(const QString& folder, int unfollowed, const EngineFileRemoval& removal,
                                   int attempts, std::chrono::milliseconds retry_delay);

// Removes `folder` when it is empty, or when it is a link (as a link), its last `unfollowed` names
// reached as above. Never throws.
void remove_empty_folder_without_following(const QString& folder, int unfollowed);

// Creates `folder`, whose parent must exist, its last `unfollowed` names reached as above: a link
// found at its own name is removed and a folder made in its place. With `private_to_user` the folder is
// made with mode 0700 and must belong to the user; an existing one of the user's that is open to
// others is closed. Throws FileSystemError when it cannot be made, or when it belongs to someone
// else.
void make_folder_without_following(const QString& folder, int unfollowed, bool private_to_user);

} // namespace converter
