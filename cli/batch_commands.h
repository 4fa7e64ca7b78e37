#pragma once

#include <QCommandLineParser>

namespace cli {

// kovalin-cli batch FOLDER: every song of the folder (or of one shard of it), as the window's
// batch converts them, with a progress line per song.
int run_batch(const QCommandLineParser& parser);

// kovalin-cli plan FOLDER: the batch's plan, one song a line.
int run_plan(const QCommandLineParser& parser);

} // namespace cli
