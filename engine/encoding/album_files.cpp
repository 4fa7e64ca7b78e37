/*
 * Turns the tracks' sample counts and titles into the texts of an album video, without touching a
 * file. place_tracks has to run first, since the panel list, the chapters and the tracklist all
 * read the starts it sets. Those starts stay in samples: the panel list converts them to video
 * frames and then microseconds, the tracklist to whole seconds, and the chapters use them
 * unchanged. Titles pass through one_line before they enter a text in which a line break would end
 * the entry.
 */
#include "engine/encoding/album_files.h"

#include "engine/file_names.h"

namespace converter {
namespace {

constexpr qint64 MICROSECONDS = 1000000;

// Where a frame starts, in whole microseconds (FFmpeg's list counts in them).
qint64 frame_start_us(qint64 frame)
{
    // Adding half the divisor rounds to the nearest microsecond: frame 1 gives 33333, frame 2
    // gives 66667.
    return (frame * MICROSECONDS + VIDEO_FRAMES_PER_SECOND / 2) / VIDEO_FRAMES_PER_SECOND;
}

QString seconds_text(qint64 microseconds)
{
    // The remainder is padded to six digits because it is a decimal fraction: 5033333 becomes
    // 5.033333, where unpadded it would read 5.33333.
    return QStringLiteral("%1.%2")
        .arg(microseconds / MICROSECONDS)
        .arg(microseconds % MICROSECONDS, 6, 10, QLatin1Char('0'));
}

// A value of FFmpeg's metadata file: its special characters escaped with a backslash.
QString metadata_value(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'=' || c == u';' || c == u'#' || c == u'\\' || c == u'\n')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

} // namespace

qint64 first_frame_at_or_after(qint64 sample)
{
    // Rounds up, so a panel never shows before its song: sample 1470 is exactly frame 1, while
    // sample 1471 already gives frame 2.
    return (sample * VIDEO_FRAMES_PER_SECOND + ALBUM_SAMPLE_RATE - 1) / ALBUM_SAMPLE_RATE;
}

void place_tracks(std::vector<AlbumTrack>& tracks)
{
    qint64 start = 0;
    for (AlbumTrack& track : tracks) {
        track.start = start;
        start += track.length;
    }
}

QString one_line(const QString& text)
{
    QString line = text;
    for (QChar& c : line) {
        // Each character is replaced one for one, so a CR LF inside the text leaves two blanks.
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return trim_white_space(line);
}

QString panel_list_text(const std::vector<AlbumTrack>& tracks, const QStringList& panel_names)
{
    QString text = QStringLiteral("ffconcat version 1.0\n");
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const qint64 frame = first_frame_at_or_after(tracks[i].start);
        const bool last = i + 1 == tracks.size();
        const qint64 next_frame = last ? frame : first_frame_at_or_after(tracks[i + 1].start);
        // Starts 100 and 1000 both round up to frame 1, so the earlier panel is skipped and leaves
        // no gap. The last panel has no successor to compare with and is always listed.
        if (!last && next_frame == frame)
            continue;
        // Our own plain names: no quoting needed. Each panel is one picture at thirty frames a
        // second, so that its time is counted in frames.
        text += QStringLiteral("file %1\noption framerate %2\n")
                    .arg(panel_names.at(static_cast<qsizetype>(i)))
                    .arg(VIDEO_FRAMES_PER_SECOND);
        // Every start is the frame's own microsecond, so rounding never moves it to a neighbour.
        if (!last)
            text += QStringLiteral("duration %1\n")
                        .arg(seconds_text(frame_start_us(next_frame) - frame_start_us(frame)));
    }
    return text;
}

QString chapters_text(const std::vector<AlbumTrack>& tracks)
{
    QString text = QStringLiteral(";FFMETADATA1\n");
    // With one sample as the time base, starts and ends need no rounding, and a chapter ends
    // exactly where the next begins.
    for (const AlbumTrack& track : tracks) {
        text += QStringLiteral("[CHAPTER]\nTIMEBASE=1/%1\nSTART=%2\nEND=%3\ntitle=%4\n")
                    .arg(ALBUM_SAMPLE_RATE)
                    .arg(track.start)
                    .arg(track.start + track.length)
                    .arg(metadata_value(one_line(track.tags.title)));
    }
    return text;
}

QString timestamp_text(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    // The minutes wrap at 60 because the hours are shown apart: 3725 seconds become 1:02:05.
    const qint64 minutes = (seconds / 60) % 60;
    const qint64 rest = seconds % 60;
    if (hours > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(rest, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
}

QString tracklist_text(const QString& heading, const std::vector<AlbumTrack>& tracks, const QString& line_end)
{
    QString text;
    const QString heading_line = one_line(heading);
    if (!heading_line.isEmpty())
        text += heading_line + line_end + line_end;
    for (const AlbumTrack& track : tracks)
        text +=
            timestamp_text(track.start / ALBUM_SAMPLE_RATE) + u' ' + one_line(track.tags.title) + line_end;
    return text;
}

} // namespace converter
