/*
 * Reads signs of life from FFmpeg in two independent ways: the numbers in its progress text and
 * the state of the file it writes. FrameProgress joins chunks of text into whole lines and keeps
 * the highest frame and time; OutputActivity compares the file with what the previous call saw.
 * Both carry state from call to call, so an object reused for a second run would measure it
 * against the first.
 */
#include "engine/encoding/ffmpeg_progress.h"

#include "engine/app_paths.h"

#include <algorithm>
#include <system_error>

namespace converter {
namespace {

// A runaway channel is never kept whole; no line of FFmpeg's is anywhere near this long.
constexpr qsizetype MAX_UNFINISHED_LINE = 64 * 1024;

const QByteArray FRAME_KEY = QByteArrayLiteral("frame=");
const QByteArray OUT_TIME_KEY = QByteArrayLiteral("out_time_us=");

// The number of a "{key}N" line (N decimal digits, at most 18), or -1 for any other line.
qint64 number_after(QByteArrayView line, const QByteArray& key)
{
    if (!line.startsWith(key))
        return -1;
    const QByteArrayView digits = line.sliced(key.size()).trimmed();
    // 18 digits fit into a qint64, so the sum below cannot overflow.
    if (digits.isEmpty() || digits.size() > 18)
        return -1;
    qint64 number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

} // namespace

bool FrameProgress::advanced(QByteArrayView appended)
{
    if (appended.isEmpty())
        return false;
    QByteArray text = unfinished_line_ + appended.toByteArray();
    // Everything up to the last line end is whole lines; the rest waits for the next call.
    // "frame=1" followed by "2\n" is thus read as 12, not as 1. Without a line end last_end is -1
    // and the loop does not run.
    const qsizetype last_end = std::max(text.lastIndexOf('\n'), text.lastIndexOf('\r'));
    unfinished_line_ = text.mid(last_end + 1);
    if (unfinished_line_.size() > MAX_UNFINISHED_LINE)
        unfinished_line_.clear();
    bool progress = false;
    qsizetype start = 0;
    while (start <= last_end) {
        qsizetype end = start;
        while (end <= last_end && text.at(end) != '\n' && text.at(end) != '\r')
            ++end;
        const QByteArrayView line(text.constData() + start, end - start);
        const qint64 frame = number_after(line, FRAME_KEY);
        // The highest frame starts at 0, so neither "frame=0" nor the -1 of another line is
        // progress.
        if (frame > highest_frame_) {
            highest_frame_ = frame;
            progress = true;
        }
        highest_out_time_us_ = std::max(highest_out_time_us_, number_after(line, OUT_TIME_KEY));
        start = end + 1;
    }
    return progress;
}

OutputActivity::OutputActivity(QString path) : path_(to_fs_path(path))
{
}

bool OutputActivity::changed()
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path_, error);
    if (error)
        return false;
    const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path_, error);
    if (error)
        return false;
    // The first successful look counts as a change, even for an empty file.
    const bool changed = !exists_ || size != size_ || modified != modified_;
    exists_ = true;
    size_ = size;
    modified_ = modified;
    return changed;
}

} // namespace converter
