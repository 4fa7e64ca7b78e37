#include "engine/info_panel.h"
#include "engine/profiles.h"
#include "engine/text_layout.h"

#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace converter;

namespace {

// A title of `length` characters, Japanese and Latin words, with or without blanks.
QString long_title(int length, bool with_blanks)
{
    const QString words[] = {QStringLiteral("夜明けの"), QStringLiteral("Symphony"),
                             QStringLiteral("東京"),     QStringLiteral("Remastered"),
                             QStringLiteral("さくら"),   QStringLiteral("Live")};
    QString title;
    for (int i = 0; title.size() < length; ++i) {
        if (with_blanks && !title.isEmpty())
            title += QLatin1Char(' ');
        title += words[i % 6];
    }
    return title.left(length);
}

} // namespace

// One full info panel: two fonts loaded, a title wrapped to three lines, the PNG written.
static void BM_InfoPanel(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString target = QDir(folder.path()).filePath(QStringLiteral("info_fhd_bench.png"));
    const VideoProfile profile = get_profile(QStringLiteral("FHD"));
    const QString title =
        QStringLiteral("夜明けのSymphony 東京 Remastered Edition さくら色の空へ Live at Budokan 2024");
    for (auto _ : state)
        create_info_image(target, title, QStringLiteral("Kovalin Orchestra feat. 初音"),
                          QStringLiteral("ベスト・オブ Kovalin"), profile);
}
BENCHMARK(BM_InfoPanel)->Unit(benchmark::kMillisecond);

// Wrapping a very long title into three lines of the FHD value font, the last one shortened.
static void BM_WrapLongTitle(benchmark::State& state)
{
    const Font font = load_font(52);
    const QString title = long_title(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(wrap_text_by_width(title, font, 820, 3));
}
BENCHMARK(BM_WrapLongTitle)
    ->ArgNames({"chars", "blanks"})
    ->Args({2000, 1})
    ->Args({2000, 0})
    ->Args({20000, 1})
    ->Args({20000, 0})
    ->Unit(benchmark::kMillisecond);

// Loading the font once, the fixed cost of every panel and cover.
static void BM_LoadFont(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(load_font(52));
}
BENCHMARK(BM_LoadFont)->Unit(benchmark::kMillisecond);
