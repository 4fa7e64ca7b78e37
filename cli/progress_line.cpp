/*
 * Builds the progress lines of a batch and estimates the time left from audio length, not from the
 * number of songs. The constructor gives every song a positive length and sums them once;
 * remaining_ms then scales the elapsed time by the audio still to do. No clock is kept here: the
 * caller passes the completed count and the elapsed time with each call.
 */
#include "cli/progress_line.h"

#include "engine/encoding/album_files.h"

#include <QFileInfo>

#include <algorithm>
#include <numeric>

namespace cli {

QString format_duration(qint64 milliseconds)
{
    // Adding 500 rounds to the nearest second: 1499 ms gives 1 and 1500 ms gives 2. Negative times
    // show as zero.
    return converter::timestamp_text(std::max<qint64>(0, (milliseconds + 500) / 1000));
}

QString song_progress_line(int position, int total, const QString& song, qint64 elapsed_ms,
                           qint64 remaining_ms)
{
    const QString estimate = remaining_ms < 0 ? QStringLiteral("--:--") : format_duration(remaining_ms);
    return QStringLiteral("[%1/%2] %3  経過 %4  残り約 %5")
        .arg(position + 1)
        .arg(total)
        .arg(QFileInfo(song).fileName(), format_duration(elapsed_ms), estimate);
}

BatchProgress::BatchProgress(QStringList songs, std::vector<qint64> lengths_ms)
    : songs_(std::move(songs)), lengths_ms_(std::move(lengths_ms))
{
    // Both lists must match by position: missing lengths become 0, which means unknown, and
    // surplus ones are dropped.
    lengths_ms_.resize(static_cast<size_t>(songs_.size()), 0);
    // A song of unknown length counts as long as the average known one.
    qint64 known_total = 0;
    int known = 0;
    for (qint64 length : lengths_ms_) {
        if (length > 0) {
            known_total += length;
            ++known;
        }
    }
    // Lengths of 200000, 0 and 100000 give an average of 150000 and a total of 450000. When no
    // length is known, each song counts 1000, so the estimate goes by song count.
    const qint64 average = known > 0 ? known_total / known : 1000;
    for (qint64& length : lengths_ms_) {
        if (length <= 0)
            length = average;
    }
    total_audio_ms_ = std::accumulate(lengths_ms_.begin(), lengths_ms_.end(), qint64{0});
}

qint64 BatchProgress::audio_done(int completed) const
{
    // The clamp keeps the end iterator inside the list for any count passed in.
    const auto count = static_cast<size_t>(std::clamp(completed, 0, total()));
    return std::accumulate(lengths_ms_.begin(), lengths_ms_.begin() + static_cast<std::ptrdiff_t>(count),
                           qint64{0});
}

qint64 BatchProgress::remaining_ms(int completed, qint64 elapsed_ms) const
{
    const qint64 done = audio_done(completed);
    // Also keeps the division below away from zero.
    if (done <= 0 || elapsed_ms <= 0)
        return -1;
    const qint64 left = total_audio_ms_ - done;
    // With 150000 of 450000 done after 60000 ms, 300000 are left and the result is 120000 ms.
    // Doubles keep the product from overflowing.
    return static_cast<qint64>(static_cast<double>(elapsed_ms) * static_cast<double>(left) /
                               static_cast<double>(done));
}

QString BatchProgress::line(int completed, qint64 elapsed_ms) const
{
    // Must come before the lookup below, which has no song at an index of total() or more.
    if (completed >= total())
        return QStringLiteral("[%1/%1] 完了  経過 %2").arg(total()).arg(format_duration(elapsed_ms));
    return song_line(completed, songs_.at(completed), completed, elapsed_ms);
}

QString BatchProgress::start_line(const QString& song, int completed, qint64 elapsed_ms) const
{
    // A song that is not in the list is shown at the place given by the completed count.
    const qsizetype at = songs_.indexOf(song);
    return song_line(at >= 0 ? static_cast<int>(at) : completed, song, completed, elapsed_ms);
}

QString BatchProgress::song_line(int position, const QString& song, int completed, qint64 elapsed_ms) const
{
    return song_progress_line(position, total(), song, elapsed_ms, remaining_ms(completed, elapsed_ms));
}

} // namespace cli
