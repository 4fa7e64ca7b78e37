#pragma once

#include <QCommandLineParser>

namespace cli {

// kovalin-cli preview SONG.mp3 -o STILL.png: the video's frame as a PNG.
int run_preview(const QCommandLineParser& parser);

// kovalin-cli tags SONG.mp3: the texts the info panel shows, and the song's length.
int run_tags(const QCommandLineParser& parser);

} // namespace cli
