#include "engine/frame/info_panel.h"
#include "engine/profiles.h"
#include "engine/text/font.h"
#include "engine/text/text_drawing.h"
#include "engine/text/text_fitting.h"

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

// Titles made of one unit repeated, each hard for fitting in its own way.
struct RepeatedTitle {
    const char* name;
    QString unit;
};

const RepeatedTitle REPEATED_TITLES[] = {
    {"AV", QStringLiteral("AV")},         // a kerned pair, nowhere safe to break
    {"Wa", QStringLiteral("Wa")},         // another one
    {"A", QStringLiteral("A")},           // one letter
    {"ffi", QStringLiteral("ffi")},       // ligatures
    {"To.Ty,", QStringLiteral("To.Ty,")}, // punctuation kerned under capitals
    {"Japanese", QStringLiteral("夜明けの東京に響く交響曲さくら色の空へ")}, // no blanks
    // A letter under thirty combining marks, the most that are laid out in a row.
    {"marks", QStringLiteral("e") + QStringLiteral("\u0301\u0308\u0323\u0330\u0302").repeated(6)},
};

// Wrapping a very long title into three lines of the FHD value font, the last one shortened.
// Kinds 0 and 1 are Japanese and Latin words with and without blanks, the others the
// repeated titles.
static void BM_WrapLongTitle(benchmark::State& state)
{
    const Font font = load_font(52);
    const int kind = static_cast<int>(state.range(0));
    const int length = static_cast<int>(state.range(1));
    QString title;
    if (kind < 2) {
        title = long_title(length, kind == 0);
        state.SetLabel(kind == 0 ? "words" : "words without blanks");
    } else {
        const RepeatedTitle& repeated = REPEATED_TITLES[kind - 2];
        title = repeated.unit.repeated(length / repeated.unit.size() + 1).left(length);
        state.SetLabel(repeated.name);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(wrap_text_by_width(title, font, 820, 3));
}
BENCHMARK(BM_WrapLongTitle)
    ->ArgNames({"kind", "chars"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 8, 1), {2000, 20000, 100000}})
    ->Unit(benchmark::kMillisecond);

// Loading the font again, the fixed cost of every panel and cover: a released font of the same
// size is handed out again.
static void BM_LoadFont(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(load_font(52));
}
BENCHMARK(BM_LoadFont)->Unit(benchmark::kMillisecond);
