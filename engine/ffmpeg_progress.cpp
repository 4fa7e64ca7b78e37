#include "engine/ffmpeg_progress.h"

#include <algorithm>

namespace converter {
namespace {

// Only the newest statistics line matters; a log flooded with errors is not read whole.
constexpr qint64 MAX_BYTES_PER_LOOK = 4 * 1024 * 1024;
constexpr qsizetype MAX_UNFINISHED_LINE = 64 * 1024;

// FFmpeg's own statistics lines begin with this; text from tags and paths that FFmpeg prints
// (its input description lists every tag) is indented or follows other words.
const QByteArray FRAME_KEY = QByteArrayLiteral("frame=");
// FFmpeg's MP4 writer says this before it moves the index to the front ("+faststart").
const QByteArray MUXER_PREFIX = QByteArrayLiteral("[mp4 @ ");
const QByteArray FINAL_PASS = QByteArrayLiteral("Starting second pass");

// The frame number of a statistics line, or -1 for any other line.
qint64 frame_number(QByteArrayView line)
{
    if (!line.startsWith(FRAME_KEY))
        return -1;
    qsizetype pos = FRAME_KEY.size();
    while (pos < line.size() && line.at(pos) == ' ')
        ++pos;
    const qsizetype digits_start = pos;
    while (pos < line.size() && line.at(pos) >= '0' && line.at(pos) <= '9')
        ++pos;
    bool ok = false;
    const qint64 number = line.sliced(digits_start, pos - digits_start).toByteArray().toLongLong(&ok);
    return ok ? number : -1;
}

bool announces_final_pass(QByteArrayView line)
{
    return line.startsWith(MUXER_PREFIX) && line.contains(FINAL_PASS);
}

} // namespace

FrameProgress::FrameProgress(const QString& log_file) : log_(log_file)
{
    log_.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool FrameProgress::read_complete_lines(QByteArray& lines)
{
    if (!log_.isOpen())
        return false;
    const qint64 size = log_.size();
    if (size <= read_up_to_)
        return false;
    qint64 from = read_up_to_;
    if (size - from > MAX_BYTES_PER_LOOK) {
        from = size - MAX_BYTES_PER_LOOK;
        unfinished_line_.clear();
    }
    if (!log_.seek(from))
        return false;
    const QByteArray appended = log_.read(size - from);
    read_up_to_ = from + appended.size();

    // FFmpeg ends its statistics lines with CR and everything else with LF; a line still being
    // written waits for the next look.
    QByteArray text = unfinished_line_ + appended;
    const qsizetype last_end = std::max(text.lastIndexOf('\r'), text.lastIndexOf('\n'));
    unfinished_line_ = text.mid(last_end + 1);
    if (unfinished_line_.size() > MAX_UNFINISHED_LINE)
        unfinished_line_.clear();
    text.truncate(last_end + 1);
    lines = std::move(text);
    return !lines.isEmpty();
}

bool FrameProgress::advanced()
{
    QByteArray lines;
    if (!read_complete_lines(lines))
        return false;
    bool progress = false;
    qsizetype start = 0;
    while (start < lines.size()) {
        qsizetype end = start;
        while (end < lines.size() && lines.at(end) != '\r' && lines.at(end) != '\n')
            ++end;
        const QByteArrayView line(lines.constData() + start, end - start);
        start = end + 1;
        if (!final_pass_ && announces_final_pass(line)) {
            final_pass_ = true;
            progress = true;
        }
        const qint64 frame = frame_number(line);
        if (frame > highest_frame_) {
            highest_frame_ = frame;
            progress = true;
        }
    }
    return progress;
}

} // namespace converter
