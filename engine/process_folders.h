#pragma once

// Several Kovalin processes (the window, kovalin-cli runs) can share one work area: the user's
// own temporary folder, or "temp" in an output folder, which processes on several machines may
// share when the output folder lies on a network share. Each keeps its files in a folder of its
// own, "process_{host}_{pid}", and holds the lock file "process_{host}_{pid}.lock" beside it
// while the folder may hold its files. A clean-up only touches its own folder and the folders
// whose lock it can take: those of processes of this machine that no longer run, and those of
// other machines whose lock has gone stale (see file_lock.h).

#include <QString>

#include <functional>

namespace converter {

// "process_{host}_{pid}" for this process. The host name keeps only letters, digits, "." and
// "-" (anything else becomes "-"), so that it is a plain file name on every system.
QString own_process_folder_name();

// Holds this process's lock in the shared area (creating the area), unless it is held already.
// Throws FileSystemError when the area or the lock file cannot be made.
void hold_process_lock(const QString& shared_area);

// Gives this process's lock in the shared area up (its lock file goes with it).
void release_process_lock(const QString& shared_area);

// For every folder of a process that no longer runs: takes its lock, calls clean_folder with
// the folder's path, and gives the lock up, so the lock file goes as well. Returns the sum of
// what clean_folder returned. Never throws.
int sweep_ended_processes(const QString& shared_area, const std::function<int(const QString&)>& clean_folder);

} // namespace converter
