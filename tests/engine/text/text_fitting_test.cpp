#include "engine/app_paths.h"
#include "engine/errors.h"
#include "engine/file_names.h"
#include "engine/pictures/png_writer.h"
#include "engine/text/font.h"
#include "engine/text/text_drawing.h"
#include "engine/text/text_fitting.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace converter;
using testing_support::TempFolder;
using testing_support::write_bytes;

namespace {

const QString ELLIPSIS = QStringLiteral("…");

// The fitting rules laid out plainly, every candidate measured from scratch: the oracle for
// the incremental measuring of the real functions.
QString reference_trim(const QString& text, const Font& font, int max_width)
{
    if (text_width(text, font) <= max_width)
        return text;
    const QList<uint> characters = text.toUcs4();
    for (qsizetype kept = characters.size() - 1; kept > 0; --kept) {
        QString candidate =
            QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), kept);
        while (candidate.endsWith(QLatin1Char(' ')))
            candidate.chop(1);
        candidate += ELLIPSIS;
        if (text_width(candidate, font) <= max_width)
            return candidate;
    }
    return ELLIPSIS;
}

QStringList reference_wrap(const QString& text, const Font& font, int max_width, int max_lines)
{
    QList<uint> normalised;
    bool blank = false;
    for (const uint c : text.toUcs4()) {
        if (is_white_space(c)) {
            blank = true;
            continue;
        }
        if (blank && !normalised.isEmpty())
            normalised.append(' ');
        blank = false;
        normalised.append(c);
    }
    auto to_text = [](const QList<uint>& cs, qsizetype from, qsizetype count) {
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(cs.constData() + from), count);
    };
    QString remaining = to_text(normalised, 0, normalised.size());
    if (remaining.isEmpty())
        return {QString()};
    QStringList lines;
    while (!remaining.isEmpty() && lines.size() < max_lines) {
        if (text_width(remaining, font) <= max_width) {
            lines.append(remaining);
            remaining.clear();
            break;
        }
        const QList<uint> cs = remaining.toUcs4();
        qsizetype fitting = 0;
        for (qsizetype n = 1; n <= cs.size(); ++n) {
            if (text_width(to_text(cs, 0, n), font) > max_width)
                break;
            fitting = n;
        }
        fitting = std::max<qsizetype>(fitting, 1);
        const QString prefix = to_text(cs, 0, fitting);
        const qsizetype blank_at = prefix.lastIndexOf(QLatin1Char(' '));
        QString line;
        QString rest;
        if (blank_at > 0) {
            line = prefix.left(blank_at);
            rest = remaining.mid(blank_at + 1);
        } else {
            line = prefix;
            rest = remaining.mid(prefix.size());
        }
        while (line.endsWith(QLatin1Char(' ')))
            line.chop(1);
        while (rest.startsWith(QLatin1Char(' ')))
            rest.remove(0, 1);
        lines.append(line);
        remaining = rest;
    }
    if (!remaining.isEmpty())
        lines.last() = reference_trim(lines.last() + remaining, font, max_width);
    return lines;
}

QString repeated(const QString& unit, int count)
{
    return unit.repeated(count);
}

class TextLayoutTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        value_font = std::make_unique<Font>(load_font(52));
        small_font = std::make_unique<Font>(load_font(15));
    }
    static void TearDownTestSuite()
    {
        value_font.reset();
        small_font.reset();
    }

    static std::unique_ptr<Font> value_font;
    static std::unique_ptr<Font> small_font;
};

std::unique_ptr<Font> TextLayoutTest::value_font;
std::unique_ptr<Font> TextLayoutTest::small_font;

class FontFailureTest : public ::testing::Test {
protected:
    void TearDown() override { set_font_file_for_testing({}); }
    TempFolder root;
};

} // namespace

TEST_F(FontFailureTest, MissingFontNamesThePathItLookedAt)
{
    const QString missing = root.file(QStringLiteral("fonts/meiryo.ttc"));
    set_font_file_for_testing(missing);
    try {
        load_font(30);
        FAIL() << "a missing font loaded";
    } catch (const ConversionError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("日本語フォントが見つかりません。\n確認場所：") + QDir::toNativeSeparators(missing));
    }
}

TEST_F(FontFailureTest, UnreadableFontsAreReportedWithTheirCause)
{
    QFile real_font(font_file());
    ASSERT_TRUE(real_font.open(QIODevice::ReadOnly));
    const QByteArray font_start = real_font.read(4096);
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty file", QByteArray()},
        {"text", QByteArray("this is not a font\n")},
        {"truncated collection", font_start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root.file(QStringLiteral("broken.ttc"));
        ASSERT_TRUE(write_bytes(path, c.bytes));
        set_font_file_for_testing(path);
        try {
            load_font(30);
            ADD_FAILURE() << "a broken font loaded";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("日本語フォントを読み込めませんでした。"));
            EXPECT_TRUE(error.cause());
        }
    }
    // A folder in place of the font file exists but is no font either.
    set_font_file_for_testing(root.path());
    EXPECT_THROW(load_font(30), ConversionError);
}

// Another program may shorten or replace the font file while Kovalin draws with it: the glyphs
// then missing give the font's error, where a mapping of the file would kill the process
// (SIGBUS).
TEST_F(FontFailureTest, FontFileShortenedWhileInUseGivesTheFontError)
{
    const QString copy = root.file(QStringLiteral("fonts/copy.ttc"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(copy).path()));
    ASSERT_TRUE(QFile::copy(font_file(), copy));
    set_font_file_for_testing(copy);
    const Font font = load_font(41);
    EXPECT_GT(text_width(QStringLiteral("ジャケット Kovalin"), font), 0);
    ASSERT_TRUE(QFile::resize(copy, 4096));
    try {
        text_width(QStringLiteral("未だ描いていない漢字と ÄÖÜ"), font);
        ADD_FAILURE() << "glyphs of a shortened font were measured";
    } catch (const ConversionError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("日本語フォントを読み込めませんでした。"));
    }
}

TEST_F(TextLayoutTest, TextBoxIsAnchoredAtTheAscenderLine)
{
    const Font& font = *value_font;
    const int baseline = 20 + font.ascent();

    // A blank alone: as wide as its advance, zero high, on the baseline.
    const TextBox blank = text_box(QStringLiteral(" "), font, 10, 20);
    EXPECT_EQ(blank.left, 10);
    EXPECT_GT(blank.right, 10);
    EXPECT_EQ(blank.top, baseline);
    EXPECT_EQ(blank.bottom, baseline);

    // "Ag" reaches above and below the baseline; the box moves with the point.
    const TextBox ag = text_box(QStringLiteral("Ag"), font, 10, 20);
    EXPECT_LT(ag.top, baseline);
    EXPECT_GT(ag.bottom, baseline);
    EXPECT_GE(ag.top, 20);
    const TextBox at_origin = text_box(QStringLiteral("Ag"), font);
    EXPECT_EQ(
        ag, (TextBox{at_origin.left + 10, at_origin.top + 20, at_origin.right + 10, at_origin.bottom + 20}));
    EXPECT_EQ(line_height(font), ag.height());

    EXPECT_EQ(text_width(QString(), font), 0);
    // Full-width characters advance one em each, with their ink inside the advance.
    EXPECT_EQ(text_width(QStringLiteral("あいう"), font), 3 * 52);
    // Kerning pulls A and V together.
    EXPECT_LT(text_width(QStringLiteral("AV"), font),
              text_width(QStringLiteral("A"), font) + text_width(QStringLiteral("V"), font));
}

TEST_F(TextLayoutTest, DrawnInkStaysInsideTheTextBoxInTheTextColour)
{
    QImage canvas = make_canvas(400, 120);
    const QString text = QStringLiteral("Ag漢字 Wave…");
    const TextBox drawn = draw_text(canvas, text, *value_font, 13, 17, qRgb(150, 200, 235));
    EXPECT_EQ(drawn, text_box(text, *value_font, 13, 17));

    int lit = 0;
    int full = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            const QRgb pixel = canvas.pixel(x, y);
            if (pixel == qRgb(0, 0, 0))
                continue;
            ++lit;
            full += pixel == qRgb(150, 200, 235);
            ASSERT_TRUE(x >= drawn.left && x < drawn.right && y >= drawn.top && y < drawn.bottom)
                << "ink at " << x << "," << y;
            // Partial coverage blends towards the colour, never past it.
            ASSERT_LE(qRed(pixel), 150);
            ASSERT_LE(qBlue(pixel), 235);
        }
    }
    EXPECT_GT(lit, 500);
    EXPECT_GT(full, 100);
}

TEST_F(TextLayoutTest, TrimKeepsFittingTextAndShortensTheRest)
{
    const Font& font = *value_font;
    const QString text = QStringLiteral("Wave To You");
    const int width = text_width(text, font);

    EXPECT_EQ(trim_line_with_ellipsis(text, font, width), text) << "equal width fits";
    const QString shortened = trim_line_with_ellipsis(text, font, width - 1);
    EXPECT_TRUE(shortened.endsWith(ELLIPSIS));
    EXPECT_LE(text_width(shortened, font), width - 1);

    // The blank left in front of the "…" is removed: "Wave…", not "Wave …".
    const int wave_width = text_width(QStringLiteral("Wave…"), font);
    EXPECT_EQ(trim_line_with_ellipsis(QStringLiteral("Wave   To"), font, wave_width),
              QStringLiteral("Wave…"));

    // When not even "…" fits, "…" comes back anyway.
    EXPECT_EQ(trim_line_with_ellipsis(QStringLiteral("あいう"), font, 3), ELLIPSIS);
    EXPECT_EQ(trim_line_with_ellipsis(QString(), font, -1), ELLIPSIS);
}

TEST_F(TextLayoutTest, WrapNormalisesWhiteSpace)
{
    const Font& font = *value_font;
    EXPECT_EQ(wrap_text_by_width(QString(), font, 820, 3), QStringList{QString()});
    EXPECT_EQ(wrap_text_by_width(QStringLiteral(" \t\r\n\u3000 "), font, 820, 3), QStringList{QString()});

    // Line breaks never force a new line; they become blanks.
    EXPECT_EQ(wrap_text_by_width(QStringLiteral(" Wave\r\nTo\n\nYou "), font, 820, 3),
              QStringList{QStringLiteral("Wave To You")});

    // An ideographic space is an ordinary break point.
    const int width = text_width(QStringLiteral("東京の夜"), font);
    EXPECT_EQ(wrap_text_by_width(QStringLiteral("東京の夜\u3000大阪の朝"), font, width, 3),
              (QStringList{QStringLiteral("東京の夜"), QStringLiteral("大阪の朝")}));
}

TEST_F(TextLayoutTest, WrapBreaksAtBlanksOrBetweenCharacters)
{
    const Font& font = *value_font;

    // A text exactly as wide as the area stays on one line.
    const QString line = QStringLiteral("AVAWAY Typography");
    EXPECT_EQ(wrap_text_by_width(line, font, text_width(line, font), 3), QStringList{line});

    // Japanese without blanks breaks between characters wherever the width runs out.
    EXPECT_EQ(wrap_text_by_width(QStringLiteral("あいうえおかきくけこさしすせそ"), font, 7 * 52, 3),
              (QStringList{QStringLiteral("あいうえおかき"), QStringLiteral("くけこさしすせ"),
                           QStringLiteral("そ")}));
    EXPECT_EQ(wrap_text_by_width(QStringLiteral("あいうえおかきくけこさしすせそたち"), font, 5 * 52, 3),
              (QStringList{QStringLiteral("あいうえお"), QStringLiteral("かきくけこ"),
                           QStringLiteral("さしすせ…")}));

    // A character wider than the area forms a line of its own; the third line has no room
    // even for "…" but gets it.
    EXPECT_EQ(wrap_text_by_width(QStringLiteral("漢字かなWave"), font, 10, 3),
              (QStringList{QStringLiteral("漢"), QStringLiteral("字"), ELLIPSIS}));
    EXPECT_EQ(wrap_text_by_width(QStringLiteral("漢字"), font, 10, 3),
              (QStringList{QStringLiteral("漢"), QStringLiteral("字")}));
}

TEST_F(TextLayoutTest, OverflowJoinsTheNextWordWithoutBlankBeforeShortening)
{
    const Font& font = *value_font;
    // Every line holds "abcd abcd" and a little more, never a third word.
    const int width = text_width(QStringLiteral("abcd abcd abc"), font);
    const QStringList lines = wrap_text_by_width(repeated(QStringLiteral("abcd "), 8), font, width, 3);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("abcd abcd"));
    EXPECT_EQ(lines[1], QStringLiteral("abcd abcd"));
    // The third line continues straight into the fourth line's word.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("abcd abcda"))) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith(ELLIPSIS));
    EXPECT_LE(text_width(lines[2], font), width);
}

TEST_F(TextLayoutTest, FastFittingGivesExactlyTheResultsOfMeasuringEveryCandidate)
{
    const QString texts[] = {
        repeated(QStringLiteral("AVAWAY Typography: To Wave, Yo! office affluent ffi fl "), 2),
        repeated(QStringLiteral("夜明けのSymphony 東京 Remastered さくら "), 3),
        repeated(QStringLiteral("あいうえおかきくけこAVAWAYTe"), 5),
        repeated(QStringLiteral("Wa Te  Yo.  "), 10),
        repeated(QStringLiteral("e\u0301a\u0308 n\u0303"), 15),
        repeated(QStringLiteral("「東京」、（大阪）。"), 10),
        // Long runs of kerned pairs, ligatures, Japanese without blanks, marks stacked on their
        // letters, and all of them mixed: most have no place where HarfBuzz allows a break, and
        // all are long enough to be laid out in several pieces.
        repeated(QStringLiteral("AV"), 100),
        repeated(QStringLiteral("Wa"), 100),
        repeated(QStringLiteral("A"), 200),
        repeated(QStringLiteral("ffi"), 67),
        repeated(QStringLiteral("To.Ty,"), 34),
        repeated(QStringLiteral("夜明けの東京に響く交響曲さくら色の空へ"), 11),
        repeated(QStringLiteral("a\u0301\u0323\u0308o\u0302\u0330"), 34),
        repeated(QStringLiteral("AVffi夜明けTo.Ty,e\u0301\u0308Wa\u200b"), 10),
        // Every prefix that ends in the invisible run measures the same.
        repeated(QStringLiteral("長"), 15) + repeated(QStringLiteral("\u200b"), 150) +
            repeated(QStringLiteral("長"), 20),
    };
    for (const QString& text : texts) {
        for (const Font* font : {value_font.get(), small_font.get()}) {
            // Widths right at the edges of some candidates, where a measuring error of one
            // pixel changes the outcome, and a few ordinary ones.
            QList<int> widths{820, 312, 61};
            const QList<uint> characters = text.toUcs4();
            for (const qsizetype length : {qsizetype(9), qsizetype(40), characters.size() * 2 / 3}) {
                const QString prefix =
                    QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), length);
                for (const QString& candidate : {prefix, prefix + ELLIPSIS}) {
                    const int width = text_width(candidate, *font);
                    widths << width << width - 1;
                }
            }
            for (const int max_width : widths) {
                SCOPED_TRACE(text.left(20).toStdString() + " / " + std::to_string(font->size()) + " / " +
                             std::to_string(max_width));
                EXPECT_EQ(trim_line_with_ellipsis(text, *font, max_width),
                          reference_trim(text, *font, max_width));
                EXPECT_EQ(wrap_text_by_width(text, *font, max_width, 3),
                          reference_wrap(text, *font, max_width, 3));
            }
        }
    }
}

TEST_F(TextLayoutTest, VeryLongTextsFitAsTheirBeginningsDo)
{
    // Only the beginning of a text that is far too wide can matter: a text of a million
    // characters gives the lines and the shortened form of its first two thousand.
    for (const QString& unit : {QStringLiteral("AV"), QStringLiteral("A"), QStringLiteral("ffi"),
                                QStringLiteral("夜明けの東京"), QStringLiteral("Symphony No. 9 ")}) {
        SCOPED_TRACE(unit.toStdString());
        const QString beginning = repeated(unit, 2000 / unit.size());
        const QString text = repeated(unit, 1000000 / unit.size());
        for (const Font* font : {value_font.get(), small_font.get()}) {
            EXPECT_EQ(wrap_text_by_width(text, *font, 820, 3), wrap_text_by_width(beginning, *font, 820, 3));
            EXPECT_EQ(trim_line_with_ellipsis(text, *font, 312),
                      trim_line_with_ellipsis(beginning, *font, 312));
        }
    }
}

TEST_F(TextLayoutTest, HostileTextsFitWithoutFailing)
{
    const Font& font = *value_font;
    const QString texts[] = {
        repeated(QStringLiteral("長"), 20000),
        repeated(QStringLiteral("long "), 4000),
        QStringLiteral("\u0001\u0002\u0007\u001b[31mred\u0000\u007f\u200b\u200d\u202e"),
        QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDFFF) + QChar(0xDBFF),
        QStringLiteral("😀🎵🇯🇵👩‍👩‍👧 emoji"),
        QStringLiteral("e") + repeated(QStringLiteral("\u0301"), 5000) + repeated(QStringLiteral("長"), 200),
        repeated(QStringLiteral("\u200b"), 20000) + repeated(QStringLiteral("長"), 100),
        // Prefixes that end anywhere in the invisible run are as wide as the line; with "…"
        // they are wider.
        repeated(QStringLiteral("長"), 15) + repeated(QStringLiteral("\u200b"), 20000) +
            repeated(QStringLiteral("長"), 100),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(10).toStdString());
        const QStringList lines = wrap_text_by_width(text, font, 820, 3);
        ASSERT_GE(lines.size(), 1);
        ASSERT_LE(lines.size(), 3);
        for (const QString& line : lines)
            EXPECT_TRUE(text_width(line, font) <= 820 || line.toUcs4().size() == 1);
        const QString trimmed = trim_line_with_ellipsis(text, font, 200);
        EXPECT_TRUE(text_width(trimmed, font) <= 200 || trimmed == ELLIPSIS);
        QImage canvas = make_canvas(960, 200);
        draw_text(canvas, lines.first(), font, 70, 10, qRgb(255, 255, 255));
    }
    // Marks beyond thirty in a row are left out of the layout.
    EXPECT_EQ(
        wrap_text_by_width(QStringLiteral("e") + repeated(QStringLiteral("\u0301"), 40) + QStringLiteral("x"),
                           font, 820, 3),
        QStringList{QStringLiteral("e") + repeated(QStringLiteral("\u0301"), 30) + QStringLiteral("x")});
    // An unpaired surrogate that fits is kept as it was.
    const QString lone = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    EXPECT_EQ(trim_line_with_ellipsis(lone, font, 820), lone);
}

TEST_F(TextLayoutTest, PngHoldsTheCanvasPixels)
{
    TempFolder folder;
    // Odd widths and a detached copy of a canvas must come out alike.
    for (const int width : {37, 40, 960}) {
        SCOPED_TRACE(width);
        QImage canvas = make_canvas(width, 60);
        draw_text(canvas, QStringLiteral("Ag東"), *value_font, 1, 2, qRgb(150, 200, 235));
        draw_horizontal_line(canvas, 0, width - 1, 58, 2, qRgb(80, 80, 80));
        QImage copy = canvas.copy();
        copy.setPixel(0, 0, qRgb(1, 2, 3));
        const QString canvas_png = folder.file(QStringLiteral("canvas.png"));
        const QString copy_png = folder.file(QStringLiteral("copy.png"));
        write_png(canvas, canvas_png);
        write_png(copy, copy_png);
        EXPECT_EQ(QImage(canvas_png).convertToFormat(QImage::Format_RGB888), canvas);
        EXPECT_EQ(QImage(copy_png).convertToFormat(QImage::Format_RGB888), copy);
        EXPECT_EQ(QImage(canvas_png).pixel(width - 1, 59), qRgb(80, 80, 80));
    }
    EXPECT_THROW(write_png(make_canvas(4, 4), folder.file(QStringLiteral("missing/x.png"))), FileSystemError);
}
