// How long a cancel request takes to stop a batch while the real FFmpeg encodes a song: from
// request_cancel to the worker's cancelled signal, with the unfinished MP4 already removed.
#include "jobs/batch_conversion_worker.h"
#include "support/fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

namespace {

// The statics are built in order: the folder under the system's temporary path, then TMPDIR
// pointing at it, then the application. They are destroyed in reverse, so the folder outlives the
// application.
QCoreApplication& application()
{
    static QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/kovalin-bench-XXXXXX"));
    static const bool prepared = [] {
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        return true;
    }();
    (void)prepared;
    // QCoreApplication keeps references to argc and argv, so both must live as long as it does.
    static int argc = 1;
    static char name[] = "batch_cancel_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

} // namespace

static void BM_CancelWhileEncoding(benchmark::State& state)
{
    QCoreApplication& app = application();
    QTemporaryDir input;
    const QString mp3 = QDir(input.path()).filePath(QStringLiteral("long.mp3"));
    if (!testing_support::make_mp3(mp3, 60.0) ||
        !testing_support::write_picture(QDir(input.path()).filePath(QStringLiteral("long.jpg")), 1200,
                                        1200)) {
        state.SkipWithError("could not make the song");
        return;
    }

    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir output;
        // Has to match the worker's own name for its unfinished file; otherwise the wait loop
        // below runs until the batch ends.
        const QString unfinished =
            QDir(output.path()).filePath(QStringLiteral("long_FHD.__converting__.mp4"));
        gui::BatchConversionWorker worker(input.path(), output.path(), QStringLiteral("FHD"));
        QThread thread;
        worker.moveToThread(&thread);
        QObject::connect(&thread, &QThread::started, &worker, &gui::BatchConversionWorker::run);
        QElapsedTimer clock;
        qint64 cancelled_after_ms = -1;
        // Runs in the emitting thread, so the clock is read at the signal itself. The main thread
        // reads the value only after wait() returns; -1 means the signal never came.
        QObject::connect(
            &worker, &gui::BatchConversionWorker::cancelled, &worker,
            [&](int, int, const QString&) { cancelled_after_ms = clock.elapsed(); }, Qt::DirectConnection);
        // The QThread object belongs to the main thread, which blocks in wait() below. A queued
        // quit() would never be delivered there, and wait() would not return.
        QObject::connect(&worker, &gui::BatchConversionWorker::finished, &thread, &QThread::quit,
                         Qt::DirectConnection);
        thread.start();
        // Let FFmpeg get well into the song before cancelling.
        while (!QFileInfo::exists(unfinished) && thread.isRunning())
            QThread::msleep(10);
        QThread::msleep(500);
        state.ResumeTiming();

        clock.start();
        worker.request_cancel();
        thread.wait();

        state.PauseTiming();
        app.processEvents();
        // Assigned, not summed: the report shows the last of the three iterations.
        state.counters["cancel_to_signal_ms"] = static_cast<double>(cancelled_after_ms);
        state.counters["unfinished_left"] = QFileInfo::exists(unfinished) ? 1 : 0;
        state.ResumeTiming();
    }
}
// Real time, because the main thread sleeps in wait() and its CPU time would show almost nothing.
BENCHMARK(BM_CancelWhileEncoding)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
