#include "engine/frame/preview_still.h"
#include "engine/planning/batch_planning.h"
#include "engine/work_area.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

struct PreviewFixture {
    QTemporaryDir folder;
    QString mp3;
    QString cover;
};

// The covers the preview meets: a baseline JPEG, a progressive one (whose decoder must hold
// every coefficient until the last scan) and a PNG.
enum CoverKind { BASELINE_JPEG, PROGRESSIVE_JPEG, PNG };

const char* kind_name(int kind)
{
    return kind == BASELINE_JPEG ? "baseline JPEG" : kind == PROGRESSIVE_JPEG ? "progressive JPEG" : "PNG";
}

// Made once per program: an MP3 and one cover picture of the given size and kind.
PreviewFixture& preview_fixture(int width, int height, int kind)
{
    static std::map<std::string, std::unique_ptr<PreviewFixture>> fixtures;
    const std::string key = std::to_string(width) + "x" + std::to_string(height) + "/" + std::to_string(kind);
    auto& fixture = fixtures[key];
    if (!fixture) {
        fixture = std::make_unique<PreviewFixture>();
        fixture->mp3 = fixture->folder.filePath(QStringLiteral("song.mp3"));
        fixture->cover =
            fixture->folder.filePath(kind == PNG ? QStringLiteral("cover.png") : QStringLiteral("cover.jpg"));
        testing_support::copy_sample_mp3(fixture->mp3);
        QImageWriter writer(fixture->cover, kind == PNG ? "PNG" : "JPEG");
        if (kind != PNG)
            writer.setQuality(90);
        writer.setProgressiveScanWrite(kind == PROGRESSIVE_JPEG);
        writer.write(testing_support::photo_like_picture(width, height));
    }
    return *fixture;
}

// VmRSS or VmHWM of this process in MiB, from /proc/self/status.
double status_mib(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1)) / 1024.0;
    }
    return 0.0;
}

// Starts a new peak-RSS measurement (Linux: writing 5 to clear_refs resets VmHWM).
void reset_peak_rss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Target: under 90 ms of wall time ("Time") on an otherwise idle two-core machine. The CPU
// column counts both threads (the cover is decoded beside the info panel's drawing).
void BM_PreviewStill(benchmark::State& state)
{
    PreviewFixture& fixture = preview_fixture(3000, 3000, BASELINE_JPEG);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            converter::create_preview_image(fixture.mp3, fixture.cover, QStringLiteral("FHD")));
    converter::cleanup_temp_files();
}
BENCHMARK(BM_PreviewStill)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The same for the harder covers.
void BM_PreviewStillOtherCovers(benchmark::State& state)
{
    PreviewFixture& fixture = preview_fixture(3000, 3000, int(state.range(0)));
    state.SetLabel(kind_name(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            converter::create_preview_image(fixture.mp3, fixture.cover, QStringLiteral("FHD")));
    converter::cleanup_temp_files();
}
BENCHMARK(BM_PreviewStillOtherCovers)
    ->Arg(PROGRESSIVE_JPEG)
    ->Arg(PNG)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Peak memory of one preview of a 6000 x 4000 cover, above what the process held before.
// Target: under 30 MiB for the baseline JPEG and the PNG. A progressive JPEG needs its decoder's
// coefficient buffer (two bytes per sample) whatever reads it.
void BM_PreviewStillPeakMemory(benchmark::State& state)
{
    PreviewFixture& fixture = preview_fixture(6000, 4000, int(state.range(0)));
    state.SetLabel(kind_name(int(state.range(0))));
    double peak_above_start = 0.0;
    for (auto _ : state) {
        reset_peak_rss();
        const double before = status_mib("VmRSS");
        benchmark::DoNotOptimize(
            converter::create_preview_image(fixture.mp3, fixture.cover, QStringLiteral("FHD")));
        peak_above_start = std::max(peak_above_start, status_mib("VmHWM") - before);
    }
    state.counters["peak_MiB_above_start"] = peak_above_start;
    converter::cleanup_temp_files();
}
BENCHMARK(BM_PreviewStillPeakMemory)
    ->Arg(PNG)
    ->Arg(BASELINE_JPEG)
    ->Arg(PROGRESSIVE_JPEG)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// `kovalin-cli preview` as a user meets it: a fresh process (start-up, tags, the still, the
// copy to the chosen file) with the 3000 x 3000 JPEG cover, timed from start to exit.
void BM_CliPreviewProcess(benchmark::State& state)
{
    PreviewFixture& fixture = preview_fixture(3000, 3000, BASELINE_JPEG);
    const QString cli = QStringLiteral(KOVALIN_CLI);
    const QString target = fixture.folder.filePath(QStringLiteral("still.png"));
    for (auto _ : state) {
        QProcess process;
        process.start(cli, {QStringLiteral("preview"), fixture.mp3, QStringLiteral("--cover"), fixture.cover,
                            QStringLiteral("-o"), target});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            state.SkipWithError("kovalin-cli preview failed");
            break;
        }
    }
}
BENCHMARK(BM_CliPreviewProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// 5,000 songs, each with its own picture. Planning never opens them, so empty files will do.
void BM_PlanBatch(benchmark::State& state)
{
    QTemporaryDir input;
    QTemporaryDir output;
    const int songs = int(state.range(0));
    for (int i = 0; i < songs; ++i) {
        const QString base = QStringLiteral("Track %1 - 曲名").arg(i, 5, 10, QLatin1Char('0'));
        QFile(input.filePath(base + QStringLiteral(".mp3"))).open(QIODevice::WriteOnly);
        QFile(input.filePath(base + (i % 2 ? QStringLiteral(".JPG") : QStringLiteral(".png"))))
            .open(QIODevice::WriteOnly);
    }
    for (auto _ : state) {
        const converter::BatchPlan plan =
            converter::build_batch_items(input.path(), output.path(), QStringLiteral("FHD"));
        if (plan.items.size() != size_t(songs))
            state.SkipWithError("not every song was planned");
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_PlanBatch)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
