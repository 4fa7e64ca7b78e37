#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// `kovalin --help` and `kovalin --version`: answered on the terminal (on Windows, where the window
// program has no console of its own, on the console of the program that started it) before
// anything of the window exists, so they need no display and never meet the single-instance guard.

// The text printed for the arguments (after the program name), or nothing when they ask to
// start the window.
std::optional<QString> information_text(const QStringList& arguments);

// Prints the text for the process's arguments and returns the exit status, or nothing when the
// window is to start.
std::optional<int> answer_information_options(int argc, char* argv[]);
