#pragma once

#include <QString>

// Terminal output in UTF-8: results on standard output, messages and progress on standard error.
// Everything printed passes through here, and here control characters that came in with a tag or
// a file name are written escaped ("\x1b"), so that no song can drive the user's terminal.
namespace cli {

// Keeps Qt's own warnings (and those of the image libraries it reports for) off the terminal:
// the tool speaks only through its own messages.
void silence_library_messages();

// Line feeds and tabs are the layout of the tool's own texts and stay; every other control
// character is escaped.
void print_out(const QString& text); // adds a line end
void print_err(const QString& text); // adds a line end

// One value of a tab-separated line (a path, a tag): its tabs and line feeds are escaped too, so
// that it cannot break the line into other columns or lines.
QString field(const QString& value);

// Rewrites the current status line on a terminal; elsewhere writes one line per call. The text
// is one line: all its control characters are escaped.
void print_status(const QString& text);
// Ends a status line left open by print_status.
void end_status();

// Gives the console back the mode it had before print_status asked it for terminal escapes
// (Windows); the program calls it on its way out.
void restore_console();

} // namespace cli
