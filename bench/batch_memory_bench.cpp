// A whole batch through the main window: the memory of the process at the first and at the
// last song, and the longest time the GUI thread went without serving its event loop.
#include "jobs/batch_conversion_worker.h"
#include "jobs/log_location.h"
#include "support/fixtures.h"
#include "window/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

// A private temporary folder, settings folder and log folder, and an offscreen application.
QApplication& application()
{
    static QTemporaryDir root(QDir::tempPath() + QStringLiteral("/kovalin-bench-XXXXXX"));
    static const bool prepared = [] {
        QDir(root.path()).mkpath(QStringLiteral("tmp"));
        QDir(root.path()).mkpath(QStringLiteral("config"));
        qputenv("TMPDIR", QFile::encodeName(root.filePath(QStringLiteral("tmp"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }();
    (void)prepared;
    static int argc = 1;
    static char name[] = "batch_memory_bench";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    gui::set_log_folder_for_testing(root.filePath(QStringLiteral("logs")));
    return app;
}

// VmRSS and VmHWM of this process, in kB.
std::pair<long, long> resident_memory_kb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    long rss = 0;
    long hwm = 0;
    if (!status.open(QIODevice::ReadOnly))
        return {rss, hwm};
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[0] == "VmRSS:")
            rss = fields[1].toLong();
        else if (fields.size() >= 2 && fields[0] == "VmHWM:")
            hwm = fields[1].toLong();
    }
    return {rss, hwm};
}

// Confirms the start and closes the completion box; anything else is an unexpected box.
void answer_boxes(QString& unexpected)
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
        return;
    for (QAbstractButton* button : box->buttons()) {
        const QMessageBox::StandardButton standard = box->standardButton(button);
        if (standard == QMessageBox::Yes || button->text() == QStringLiteral("閉じる")) {
            button->click();
            return;
        }
    }
    unexpected = box->windowTitle() + QStringLiteral(": ") + box->text();
    box->buttons().front()->click();
}

} // namespace

// Songs of half a second, each with its own cover, converted with the real FFmpeg (SD).
static void BM_BatchThroughTheWindow(benchmark::State& state)
{
    QApplication& app = application();
    const int songs = static_cast<int>(state.range(0));
    QTemporaryDir input;
    QTemporaryDir output;
    QTemporaryDir scratch;
    const QString sample = QDir(scratch.path()).filePath(QStringLiteral("sample.mp3"));
    if (!testing_support::make_mp3(sample, 0.5)) {
        state.SkipWithError("FFmpeg could not make the sample MP3");
        return;
    }
    for (int i = 1; i <= songs; ++i) {
        const QString base =
            QDir(input.path()).filePath(QStringLiteral("song%1").arg(i, 3, 10, QLatin1Char('0')));
        QFile::copy(sample, base + QStringLiteral(".mp3"));
        testing_support::write_picture(base + QStringLiteral(".jpg"), 300, 300);
    }

    std::pair<long, long> at_first{};
    std::pair<long, long> at_last{};
    qint64 longest_stall_ms = 0;
    QString unexpected;
    for (auto _ : state) {
        gui::MainWindow window;
        window.batch_mode_radio->setChecked(true);
        window.sd_radio->setChecked(true);
        window.input_folder_edit->setText(input.path());
        window.output_folder_edit->setText(output.path());

        QTimer answerer;
        QObject::connect(&answerer, &QTimer::timeout, [&unexpected] { answer_boxes(unexpected); });
        answerer.start(20);

        // A 10 ms heartbeat: the gaps between its beats show how long the GUI thread was busy.
        QElapsedTimer since_beat;
        QTimer heartbeat;
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            if (since_beat.isValid())
                longest_stall_ms = std::max(longest_stall_ms, since_beat.elapsed());
            since_beat.restart();
        });

        window.convert_button->click();
        auto* worker = qobject_cast<gui::BatchConversionWorker*>(window.worker.data());
        if (!worker) {
            state.SkipWithError(qPrintable(QStringLiteral("the batch did not start: ") + unexpected));
            return;
        }
        QObject::connect(worker, &gui::BatchConversionWorker::progress, &window, [&](int done, int total) {
            // The second signal of a song: it has been converted.
            if (done == 1 && at_first.first == 0)
                at_first = resident_memory_kb();
            if (done == total)
                at_last = resident_memory_kb();
        });
        heartbeat.start(10);
        while (window.worker_thread || QApplication::activeModalWidget())
            app.processEvents(QEventLoop::WaitForMoreEvents, 50);
        heartbeat.stop();
    }
    if (!unexpected.isEmpty())
        state.SkipWithError(qPrintable(QStringLiteral("unexpected box: ") + unexpected));

    state.counters["songs_converted"] = static_cast<double>(QDir(output.path()).entryList({"*.mp4"}).size());
    state.counters["rss_first_song_kB"] = static_cast<double>(at_first.first);
    state.counters["hwm_first_song_kB"] = static_cast<double>(at_first.second);
    state.counters["rss_last_song_kB"] = static_cast<double>(at_last.first);
    state.counters["hwm_last_song_kB"] = static_cast<double>(at_last.second);
    state.counters["longest_gui_stall_ms"] = static_cast<double>(longest_stall_ms);
}
BENCHMARK(BM_BatchThroughTheWindow)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
