#pragma once

#include <QStringList>
#include <QtGlobal>

class PathHandoff;

// One running instance per Windows login. On other systems every function does nothing and
// any number of instances may run.
//
// The first instance opens a hidden window for the paths of later starts at once, with the
// guard, so that a file opened while it is still starting up (Explorer's "Open with" on several
// files starts one process per file) is not lost; the paths wait in a PathHandoff until the main
// window can take them.

// True when this process may go on; false after the running instance was given the paths on
// our command line, brought to the front, and the user was told (also when the paths could not
// be handed over).
bool acquire_single_instance();

// Passes the paths on our command line to the running instance, restores and raises its main
// window when it has one, and tells the user.
void activate_existing_window();

// Closes the window for the paths and the guard's handle, if held.
void release_single_instance();

// From now on the paths that later starts hand over go to the handoff (those that came before go
// there now). Call once the application object exists.
void receive_paths_from_other_instances(PathHandoff& handoff);

#ifdef Q_OS_WIN
// Hands the paths to the running instance's window for them; false when there is no such window
// or it did not take them within a few seconds (it hangs, or runs with higher rights).
bool hand_paths_to_running_instance(const QStringList& paths);

// What the user is told when the paths could not be handed over.
QString handoff_failed_message(const QStringList& paths);
#endif
