#pragma once

// Files that another program holds open for a moment. On Windows a virus scanner, the search
// indexer, a cloud client or Explorer's thumbnailer opens a file just after we closed it, and while
// it holds it, the file can be neither removed nor replaced. These calls keep trying while the
// system gives exactly that reason, for up to HELD_FILE_PATIENCE; any other failure, and every
// failure elsewhere than on Windows, ends them at once.

#include <QString>

#include <chrono>
#include <system_error>

namespace converter {

inline constexpr std::chrono::milliseconds HELD_FILE_PATIENCE{2000};

// Whether the error is what a file held open by another program gives: a sharing or lock
// violation, or the refusal of access that a file still waiting for its removal gives. Always
// false elsewhere than on Windows.
bool is_held_open(const std::error_code& error);

// remove_path of long_paths.h, tried again while the file is held open.
bool remove_path_patiently(const QString& path, std::error_code& error);

// rename_replacing of long_paths.h, tried again while either file is held open.
void rename_replacing_patiently(const QString& from, const QString& to, std::error_code& error);

} // namespace converter
