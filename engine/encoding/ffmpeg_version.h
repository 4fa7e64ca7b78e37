#pragma once

#include <QByteArray>
#include <QString>

namespace converter {

// What the help boxes call the FFmpeg in use: "FFmpeg {version}" from the first line of
// `ffmpeg -version` ("ffmpeg version 5.1.6-0+deb12u1 Copyright ..."), or "FFmpeg" alone when
// that line names no version.
QString ffmpeg_label_from_version_output(const QByteArray& output);

// Runs ffmpeg_executable() with -version and returns its label. "FFmpeg" when the program
// cannot be started, fails, or has not ended within timeout_ms (it is killed then). On Windows
// it runs without a console window, as every FFmpeg run does.
QString read_ffmpeg_label(int timeout_ms);

} // namespace converter
