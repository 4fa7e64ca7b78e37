#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <filesystem>

namespace converter {

// Follows FFmpeg's machine-readable progress channel ("-progress pipe:1"): blocks of key=value
// lines on its standard output, one block about every half second while it encodes. Only the
// "frame" and "out_time_us" keys count. Nothing else is ever written there, so no text of the
// song's tags or path (which FFmpeg's log repeats) can pass for progress. Used from the thread
// that supervises FFmpeg.
class FrameProgress {
public:
    // Takes what FFmpeg wrote to the channel since the last call and returns true when it names a
    // frame beyond every frame seen so far.
    bool advanced(QByteArrayView appended);

    // The furthest point of the output that the channel named so far ("out_time_us"), in
    // microseconds; 0 before the first. FFmpeg names no time (or a negative one) until the first
    // packet is written.
    qint64 out_time_us() const { return highest_out_time_us_; }

private:
    QByteArray unfinished_line_;
    qint64 highest_frame_ = 0;
    qint64 highest_out_time_us_ = 0;
};

// Follows the file FFmpeg writes: its size and the time of its last change. Once the last frame is
// encoded, FFmpeg reports nothing more until it ends, while it writes the end of the file and, for
// a file that starts playing before it is loaded whole, copies the whole file forward to put the
// index first (a minute or more for a long video on a slow disk). A file that keeps changing is
// the sign that FFmpeg is still at work.
class OutputActivity {
public:
    explicit OutputActivity(QString path);

    // True when the file's size or modification time differs from the last look.
    bool changed();

private:
    std::filesystem::path path_;
    std::uintmax_t size_ = 0;
    std::filesystem::file_time_type modified_{};
    bool exists_ = false;
};

} // namespace converter
