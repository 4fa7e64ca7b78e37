#pragma once

#include "jobs/cancellable_worker.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace gui {

// What an album video is made of and where it goes.
struct AlbumRequest {
    QString input_folder;
    QString output_file;
    QString profile_name;
    std::optional<QString> cover_file; // the user's own cover
    bool standard_cover = false;       // the standard cover when the album has no picture
    bool skip_existing = false;        // an existing output is left alone and nothing is made
};

// Makes one album video of a folder on its own thread: plans the album, measures every song,
// then encodes them all in one run. Created on the GUI thread and moved to a fresh QThread whose
// started() runs run() (or run directly by the command-line tool). Reports through queued
// signals: measuring and progress while it works, then exactly one of completed, failed and
// cancelled, then finished.
class AlbumConversionWorker : public CancellableWorker {
    Q_OBJECT

public:
    explicit AlbumConversionWorker(AlbumRequest request, QObject* parent = nullptr);

    const AlbumRequest request;

public Q_SLOTS:
    // Worker thread. Never throws; finished() is always the last signal.
    void run();

Q_SIGNALS:
    // The songs' lengths are being measured: `measured` of `total` so far.
    void measuring(int measured, int total);
    // The encoding: `completed` songs of `total` are encoded whole, `encoded_ms` of the album's
    // `total_ms` of sound; `current_song` is the song being encoded.
    void progress(int completed, int total, qint64 encoded_ms, qint64 total_ms, const QString& current_song);
    // success_count: the songs in the video (0 when the existing output was skipped).
    void completed(int success_count, int problem_count, const QString& summary);
    void failed(const QString& message);
    // left_behind: the unfinished video when another program held it open and it stayed.
    void cancelled(int success_count, int remaining_count, const QString& summary, const QStringList& left_behind);
    void finished();

private:
    void make_album();
};

} // namespace gui
