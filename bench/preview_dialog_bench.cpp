// The preview dialog: opening it for a song with a very large cover, and following resizes.
#include "engine/frame/preview_still.h"
#include "engine/work_area.h"
#include "support/fixtures.h"
#include "window/main_window.h"
#include "window/responsive_preview_label.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// One offscreen application per program, with its own settings and temporary folders so that
// the user's real settings are never read.
QTemporaryDir& private_folder()
{
    static QTemporaryDir folder;
    return folder;
}

void ensure_application()
{
    static std::unique_ptr<QApplication> application;
    if (application)
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TMPDIR", QFile::encodeName(private_folder().path()));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       private_folder().filePath(QStringLiteral("config")));
    static int argc = 1;
    static char name[] = "preview_dialog_bench";
    static char* argv[] = {name, nullptr};
    application = std::make_unique<QApplication>(argc, argv);
}

struct HugeCoverSong {
    QString mp3;
    QString cover;
};

// Made once per program: an MP3 and a 6000 x 6000 JPEG cover.
const HugeCoverSong& huge_cover_song()
{
    static const HugeCoverSong song = [] {
        HugeCoverSong made{private_folder().filePath(QStringLiteral("song.mp3")),
                           private_folder().filePath(QStringLiteral("huge.jpg"))};
        testing_support::copy_sample_mp3(made.mp3);
        testing_support::photo_like_picture(6000, 6000).save(made.cover, "JPEG", 90);
        return made;
    }();
    return song;
}

// The engine's share of opening the preview below: composing the still alone.
void BM_compose_still_with_huge_cover(benchmark::State& state)
{
    ensure_application();
    const HugeCoverSong& song = huge_cover_song();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            converter::create_preview_image(song.mp3, song.cover, QStringLiteral("FHD")));
    converter::cleanup_temp_files();
}
BENCHMARK(BM_compose_still_with_huge_cover)->Unit(benchmark::kMillisecond)->Iterations(5);

// Opens the preview of a song whose cover is 6000 x 6000 and closes the dialog as soon as it is
// shown: composing the frame, loading it, building and laying out the dialog, releasing it all
// and cleaning the work area.
void BM_open_preview_with_huge_cover(benchmark::State& state)
{
    ensure_application();
    const HugeCoverSong& song = huge_cover_song();
    gui::MainWindow window;
    window.mp3_edit->setText(song.mp3);
    window.cover_edit->setText(song.cover);
    for (auto _ : state) {
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dialog->accept();
        });
        closer.start(0);
        window.show_conversion_preview();
    }
}
BENCHMARK(BM_open_preview_with_huge_cover)->Unit(benchmark::kMillisecond)->Iterations(5);

// One resize of the preview label showing a full FHD frame, alternating between two sizes as a
// dragged window edge does.
void BM_preview_label_resize(benchmark::State& state)
{
    ensure_application();
    gui::ResponsivePreviewLabel label(QPixmap::fromImage(testing_support::photo_like_picture(1920, 1080)));
    label.show();
    const QSize sizes[] = {QSize(1333, 750), QSize(1301, 732)};
    int index = 0;
    for (auto _ : state) {
        label.resize(sizes[index]);
        QApplication::processEvents();
        index = 1 - index;
    }
}
BENCHMARK(BM_preview_label_resize)->Unit(benchmark::kMillisecond);

} // namespace
