#pragma once

#include <QStringList>

class PathHandoff;

namespace gui {
class MainWindow;
}

// The files and folders named on the command line after the program name (what a file
// manager's "Open with Kovalin" passes through the desktop entry's %F), in order. Qt's own
// options have already been taken out by QApplication; file: URLs become local paths.
QStringList paths_to_open(const QStringList& arguments);

// Shows the main window, then loads the paths named on the command line exactly as a drop of
// them on the window does, together with those that later starts handed over meanwhile (through
// the handoff; without one, the command line's alone). Paths handed over later load the same way.
void show_main_window(gui::MainWindow& window, const QStringList& arguments, PathHandoff* handoff = nullptr);
