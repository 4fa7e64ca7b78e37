#pragma once

#include <QByteArray>
#include <QStringList>

#include <chrono>

namespace converter {

// What the bundled FFmpeg answered to a short question.
struct FfmpegAnswer {
    bool finished = false; // it ended by itself within the time allowed
    int exit_code = -1;
    QByteArray output; // standard output
    QByteArray errors; // standard error
};

// Runs the bundled FFmpeg with the arguments (never through a shell), standard input from the
// null device and without a console window, and waits at most time_limit for it to end; one that
// takes longer is killed. For quick questions whose answer fits in memory: its version, whether it
// decodes a picture. Blocks the calling thread.
FfmpegAnswer ask_ffmpeg(const QStringList& arguments, std::chrono::milliseconds time_limit);

} // namespace converter
