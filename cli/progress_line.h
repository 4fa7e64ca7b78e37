#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace cli {

// "m:ss" below an hour, "h:mm:ss" from an hour on.
QString format_duration(qint64 milliseconds);

// "[n/N] song.mp3  経過 0:42  残り約 1:10" for the song at `position` (from 0); remaining_ms
// below 0 shows "--:--".
QString song_progress_line(int position, int total, const QString& song, qint64 elapsed_ms,
                           qint64 remaining_ms);

// Progress of a batch measured in audio: the songs' lengths in conversion order give the share
// of the work done after `completed` songs, and the estimate of the time still needed.
class BatchProgress {
public:
    BatchProgress(QStringList songs, std::vector<qint64> lengths_ms);

    int total() const { return static_cast<int>(songs_.size()); }

    // The estimated time still needed, or -1 while nothing has been measured yet.
    qint64 remaining_ms(int completed, qint64 elapsed_ms) const;

    // "[n/N] song.mp3  経過 0:42  残り約 1:10", or the finishing line once all are done.
    QString line(int completed, qint64 elapsed_ms) const;

    // The line of a song that starts after `completed` songs were handled: its own place in the
    // order, which is not the next one when several songs convert at once.
    QString start_line(const QString& song, int completed, qint64 elapsed_ms) const;

private:
    qint64 audio_done(int completed) const;
    QString song_line(int position, const QString& song, int completed, qint64 elapsed_ms) const;

    QStringList songs_;
    std::vector<qint64> lengths_ms_;
    qint64 total_audio_ms_ = 0;
};

} // namespace cli
