#pragma once

#include <QCommandLineParser>

namespace cli {

// kovalin-cli album FOLDER: one video of every song of the folder, with chapters and a tracklist,
// with a progress line by the album's sound.
int run_album(const QCommandLineParser& parser);

// kovalin-cli plan --album FOLDER: the album's order, timestamps, cover and output, without
// converting (every song is decoded to learn its length).
int run_album_plan(const QCommandLineParser& parser);

} // namespace cli
