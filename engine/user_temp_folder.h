#pragma once

// The folder that holds the work areas outside an output folder. It must be the user's own: on
// Windows "%TEMP%\Kovalin" is, but Linux's temporary folder is shared by every user, and
// another user could make our folder name a link to a folder of theirs (and receive our files
// through it), or a folder that locks us out. So on Linux it is "$XDG_RUNTIME_DIR/Kovalin" when
// that is set, else "Kovalin-{uid}" in the temporary folder, made with mode 0700 and used only
// while it is a real folder (not a link), owned by the user and closed to everyone else.

#include <QString>

namespace converter {

// The user's folder for this process, decided on the first call: the folder named above, or,
// when something that fails the check already stands at that name, a fresh private folder
// "{that name}-XXXXXX" made for this process. Kept for the life of the process.
QString user_temp_folder();

// The same decision for the given runtime folder (empty when $XDG_RUNTIME_DIR is not set) and
// temporary folder.
QString choose_user_temp_folder(const QString& runtime_dir, const QString& temp_dir);

// Whether the clean-up leaves the folder in place even when it is empty: on Linux the user's
// folder stays, so that nobody can put something else at its name between two uses.
bool keep_when_empty(const QString& folder);

// Creates the user's folder when it is missing (mode 0700, parents as needed) and checks it
// before every use. Throws FileSystemError with a message that names the folder when it fails
// the check, or when it cannot be created.
void ensure_user_temp_folder(const QString& folder);

} // namespace converter
