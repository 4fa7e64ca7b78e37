#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace converter {

// Follows FFmpeg's statistics lines ("frame=  123 fps=...") in its log file, so that a run whose
// frame count stops growing can be told from a slow one. Only lines that begin with "frame="
// count: FFmpeg also prints the song's tags, which may hold anything. Reads only what was appended since the
// last look; used from the thread that supervises FFmpeg.
class FrameProgress {
public:
    explicit FrameProgress(const QString& log_file);

    // Reads what FFmpeg appended since the last call and returns true when it names a frame
    // beyond every frame seen so far, or when FFmpeg has begun its final pass (moving the index
    // to the front), after which no frames follow. A log that cannot be read reports no progress.
    bool advanced();

    // True once FFmpeg has announced its final pass.
    bool in_final_pass() const { return final_pass_; }

private:
    bool read_complete_lines(QByteArray& lines);

    QFile log_;
    qint64 read_up_to_ = 0;
    QByteArray unfinished_line_;
    qint64 highest_frame_ = 0;
    bool final_pass_ = false;
};

} // namespace converter
