#pragma once

// Shared by the batch tests: a fake FFmpeg, folders of songs, and a recorder of the batch
// worker's signals.

#include "engine/app_paths.h"
#include "jobs/batch_conversion_worker.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QThread>

namespace batch_testing {

// A stand-in for FFmpeg that writes its output file (the last argument) at once. Songs whose
// arguments contain "broken" fail with a message on standard error; songs whose arguments
// contain "slow" keep running after writing their output until they are terminated.
class FakeFfmpeg {
public:
    FakeFfmpeg()
    {
#ifdef Q_OS_WIN
        testing_support::write_stand_in_ffmpeg(path(), "when broken stderr fake encoder: invalid data\n"
                                                       "when broken exit 1\n"
                                                       "write tiny-mp4\n"
                                                       "when slow sleep 60000\n"
                                                       "exit 0\n");
#else
        const QByteArray script =
            "#!/bin/sh\n"
            "for arg; do out=\"$arg\"; done\n"
            "case \"$*\" in *broken*) echo 'fake encoder: invalid data' >&2; exit 1;; esac\n" +
            testing_support::write_tiny_mp4_command("\"$out\"") +
            "\n"
            "case \"$*\" in *slow*) exec sleep 60;; esac\n"
            "exit 0\n";
        testing_support::write_bytes(path(), script);
        QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
        converter::set_ffmpeg_executable_for_testing(path());
    }
    ~FakeFfmpeg()
    {
        converter::set_ffmpeg_executable_for_testing({});
    }
    FakeFfmpeg(const FakeFfmpeg&) = delete;
    FakeFfmpeg& operator=(const FakeFfmpeg&) = delete;

#ifdef Q_OS_WIN
    QString path() const
    {
        return folder_.file(QStringLiteral("ffmpeg.exe"));
    }
#else
    QString path() const
    {
        return folder_.file(QStringLiteral("ffmpeg"));
    }
#endif

private:
    testing_support::TempFolder folder_;
};

// Writes one short MP3 per name into the folder, each with an individual JPEG cover when asked.
inline bool make_songs(const QString& folder, const QStringList& base_names, bool with_covers = true)
{
    for (const QString& name : base_names) {
        if (!testing_support::copy_sample_mp3(QDir(folder).filePath(name + QStringLiteral(".mp3"))))
            return false;
        if (with_covers &&
            !testing_support::write_picture(QDir(folder).filePath(name + QStringLiteral(".jpg")), 40, 40))
            return false;
    }
    return true;
}

// Records the worker's signals, in the order they reach the test's thread, as short texts:
// "progress 1/5", "completed 5 0", "failed", "cancelled 2 3", "finished".
class WorkerRecorder : public QObject {
public:
    explicit WorkerRecorder(gui::BatchConversionWorker* worker)
    {
        using Worker = gui::BatchConversionWorker;
        connect(worker, &Worker::progress, this, [this](int done, int total) {
            events.append(QStringLiteral("progress %1/%2").arg(done).arg(total));
        });
        connect(worker, &Worker::completed, this, [this](int success, int problems, const QString& text) {
            events.append(QStringLiteral("completed %1 %2").arg(success).arg(problems));
            summary = text;
        });
        connect(worker, &Worker::failed, this, [this](const QString& text) {
            events.append(QStringLiteral("failed"));
            message = text;
        });
        connect(worker, &Worker::cancelled, this, [this](int success, int remaining, const QString& text) {
            events.append(QStringLiteral("cancelled %1 %2").arg(success).arg(remaining));
            summary = text;
        });
        connect(worker, &Worker::finished, this, [this] { events.append(QStringLiteral("finished")); });
    }

    bool is_finished() const { return events.contains(QStringLiteral("finished")); }

    QStringList events;
    QString summary;
    QString message;
};

// Progress events of songs converted one after another: (0, n), (1, n), (1, n), ... (n, n).
inline QStringList converted_progress(int total)
{
    QStringList events{QStringLiteral("progress 0/%1").arg(total)};
    for (int done = 1; done <= total; ++done) {
        events.append(QStringLiteral("progress %1/%2").arg(done).arg(total));
        if (done < total)
            events.append(QStringLiteral("progress %1/%2").arg(done).arg(total));
    }
    return events;
}

} // namespace batch_testing
