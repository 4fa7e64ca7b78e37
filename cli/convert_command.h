#pragma once

#include <QCommandLineParser>

namespace cli {

// kovalin-cli convert SONG.mp3: one song, as the window's single conversion makes it.
int run_convert(const QCommandLineParser& parser);

} // namespace cli
