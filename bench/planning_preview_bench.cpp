#include "engine/batch_planning.h"
#include "engine/preview_still.h"
#include "engine/work_area.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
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

// Made once per program: an MP3 and one cover picture of the given size and format.
PreviewFixture& preview_fixture(int width, int height, const char* format)
{
    static std::map<std::string, std::unique_ptr<PreviewFixture>> fixtures;
    const std::string key = std::to_string(width) + "x" + std::to_string(height) + format;
    auto& fixture = fixtures[key];
    if (!fixture) {
        fixture = std::make_unique<PreviewFixture>();
        fixture->mp3 = fixture->folder.filePath(QStringLiteral("song.mp3"));
        fixture->cover =
            fixture->folder.filePath(QStringLiteral("cover.%1").arg(QString::fromLatin1(format).toLower()));
        testing_support::copy_sample_mp3(fixture->mp3);
        testing_support::photo_like_picture(width, height)
            .save(fixture->cover, format, format == std::string("JPEG") ? 90 : -1);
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

void BM_PreviewStill(benchmark::State& state)
{
    PreviewFixture& fixture = preview_fixture(3000, 3000, "JPEG");
    for (auto _ : state)
        benchmark::DoNotOptimize(
            converter::create_preview_image(fixture.mp3, fixture.cover, QStringLiteral("FHD")));
    converter::cleanup_temp_files();
}
// The cover is decoded on a second thread: count the CPU time of both.
BENCHMARK(BM_PreviewStill)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Peak memory of one preview of a 6000 x 4000 PNG cover, above what the process held before.
void BM_PreviewStillPeakMemory(benchmark::State& state)
{
    PreviewFixture& fixture = preview_fixture(6000, 4000, "PNG");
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
BENCHMARK(BM_PreviewStillPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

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
