#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QByteArray>
#include <QStringList>
#endif

namespace gui {
class MainWindow;
}

// One running instance per Windows login. On other systems every function does nothing and
// any number of instances may run.

// True when this process may go on; false after the running instance was given the paths on
// our command line, brought to the front, and the user was told.
bool acquire_single_instance();

// Passes the paths on our command line to the running instance's main window, restores and
// raises it and tells the user.
void activate_existing_window();

// Closes the guard's handle, if one is held.
void release_single_instance();

// From now on the window loads the paths that a second instance passes (a second start from
// Explorer's "Open with") exactly as a drop of them. Call before the window is first shown.
void accept_paths_from_other_instances(gui::MainWindow& window);

#ifdef Q_OS_WIN
// The WM_COPYDATA message that carries a second instance's paths: its kind, and its data for
// the given paths. Exposed for the tests.
inline constexpr unsigned long PATHS_MESSAGE_KIND = 0x4B564C50; // "KVLP"
QByteArray paths_message_data(const QStringList& paths);
#endif
