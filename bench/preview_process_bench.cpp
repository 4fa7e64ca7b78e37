// `kovalin-cli preview` as a whole process against a Python process that makes the same still
// with Pillow (bench/pillow_preview_peer.py --still: the cover fitted with Lanczos, the info panel
// drawn with the same font at the same sizes, the frame written as a PNG), for the covers a user
// brings: a smooth 3000 x 3000 JPEG, a photo-like one with grain, and a PNG of the grainy picture.
// Each iteration runs both once, in turn, so that both meet the same machine; the counters are
// the medians of the wall times and their ratio (goal: Pillow / Kovalin of at least 3). Needs
// Debian's python3 with python3-pil.

#include "support/fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

enum Cover { SMOOTH_JPEG, GRAINY_JPEG, GRAINY_PNG };

const char* cover_name(int cover)
{
    return cover == SMOOTH_JPEG ? "smooth JPEG" : cover == GRAINY_JPEG ? "photo-like JPEG with grain" : "PNG with grain";
}

// Gradients, as a flat illustration or a sky has them.
QImage smooth_picture(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            row[x] = qRgb(x * 255 / side, y * 255 / side, 128 + (x + y) * 64 / side);
    }
    return image;
}

// The photo-like picture with a camera's grain on every pixel, the hardest for both decoders.
QImage grainy_picture(int side)
{
    QImage image = testing_support::photo_like_picture(side, side).convertToFormat(QImage::Format_RGB32);
    QRandomGenerator noise(7);
    for (int y = 0; y < side; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int grain = int(noise.bounded(41)) - 20;
            const auto add = [grain](int value) { return std::clamp(value + grain, 0, 255); };
            row[x] = qRgb(add(qRed(row[x])), add(qGreen(row[x])), add(qBlue(row[x])));
        }
    }
    return image;
}

struct Fixture {
    QTemporaryDir folder;
    QString mp3;
    QString cover;
};

Fixture& fixture(int cover)
{
    static Fixture fixtures[3];
    Fixture& made = fixtures[cover];
    if (made.mp3.isEmpty()) {
        made.mp3 = made.folder.filePath(QStringLiteral("song.mp3"));
        testing_support::make_mp3(made.mp3, 2.0);
        made.cover = made.folder.filePath(cover == GRAINY_PNG ? QStringLiteral("cover.png") : QStringLiteral("cover.jpg"));
        QImageWriter writer(made.cover, cover == GRAINY_PNG ? "PNG" : "JPEG");
        writer.setQuality(90);
        writer.write(cover == SMOOTH_JPEG ? smooth_picture(3000) : grainy_picture(3000));
    }
    return made;
}

double run_ms(const QString& program, const QStringList& arguments)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void BM_PreviewProcessAgainstPillow(benchmark::State& state)
{
    const Fixture& made = fixture(int(state.range(0)));
    state.SetLabel(cover_name(int(state.range(0))));
    const QString still = made.folder.filePath(QStringLiteral("still.png"));
    const QString peer_still = made.folder.filePath(QStringLiteral("peer.png"));
    std::vector<double> kovalin;
    std::vector<double> pillow;
    for (auto _ : state) {
        const double ours = run_ms(QStringLiteral(KOVALIN_CLI), {QStringLiteral("preview"), made.mp3,
                                                                 QStringLiteral("--cover"), made.cover,
                                                                 QStringLiteral("-o"), still});
        const double theirs = run_ms(QStringLiteral("/usr/bin/python3"),
                                     {QStringLiteral(PILLOW_PEER), QStringLiteral("--still"), made.cover, peer_still});
        if (ours < 0 || theirs < 0) {
            state.SkipWithError("a preview process failed (is python3-pil installed?)");
            break;
        }
        kovalin.push_back(ours);
        pillow.push_back(theirs);
    }
    state.counters["kovalin_ms"] = median(kovalin);
    state.counters["pillow_ms"] = median(pillow);
    state.counters["pillow_over_kovalin"] = median(pillow) / median(kovalin);
    state.counters["still_KiB"] = double(QFileInfo(still).size()) / 1024.0;
    state.counters["pillow_still_KiB"] = double(QFileInfo(peer_still).size()) / 1024.0;
}
BENCHMARK(BM_PreviewProcessAgainstPillow)
    ->Arg(SMOOTH_JPEG)
    ->Arg(GRAINY_JPEG)
    ->Arg(GRAINY_PNG)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(9);

} // namespace
