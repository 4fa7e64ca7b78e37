/*
 * Renders standard covers for made-up song paths and checks the PNG files that come back, pixel by
 * pixel where the layout matters. The fixture points the temp directory into a folder of its own
 * before a test runs and resets it afterwards, so the covers land where the tests can inspect
 * them. Expected positions are worked out with the engine's own font and text-measuring functions
 * and then compared with the lit pixels on the black background. Failures are checked through the
 * message of the ConversionError thrown.
 */
#include "engine/errors.h"
#include "engine/frame/standard_cover.h"
#include "engine/text/font.h"
#include "engine/text/text_drawing.h"
#include "engine/text/text_fitting.h"
#include "engine/work_area.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <climits>

#include <gtest/gtest.h>

using namespace converter;
using testing_support::read_bytes;
using testing_support::TempFolder;

namespace {

// The bounds start inverted, so a first lit pixel at x = 12 sets both left and right to 12 through
// min and max. With no lit pixel left stays above right, which is what empty() tests.
struct Ink {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN; // inclusive
    bool empty() const { return left > right; }
};

class StandardCoverTest : public ::testing::Test {
protected:
    void SetUp() override { set_temp_directory(root.file(QStringLiteral("output"))); }
    void TearDown() override { reset_temp_directory(); }

    // Gives a path only: no test here writes the song, so a cover has to be made without opening
    // it.
    QString mp3(const QString& name) const { return root.file(name); }

    // The lit pixels below the brand line, where only the file name is drawn.
    static Ink name_ink(const QImage& cover, int from_row)
    {
        Ink ink;
        for (int y = from_row; y < cover.height(); ++y) {
            for (int x = 0; x < cover.width(); ++x) {
                // Anything but pure black counts, so the blended edge pixels of a glyph widen the
                // bounds too.
                if (cover.pixel(x, y) == qRgb(0, 0, 0))
                    continue;
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
            }
        }
        return ink;
    }

    TempFolder root;
};

} // namespace

TEST_F(StandardCoverTest, SizeAndFilePerProfile)
{
    const struct {
        const char* profile;
        int side;
        const char* prefix;
    } cases[] = {{"FHD", 960, "standard_cover_fhd_"}, {"sd", 360, "standard_cover_sd_"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        const QString song = mp3(QStringLiteral("Song.mp3"));
        const QString path = create_standard_cover(song, QString::fromLatin1(c.profile));
        EXPECT_EQ(QFileInfo(path).absolutePath(), temp_dir());
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QString::fromLatin1(c.prefix)));
        EXPECT_EQ(path, standard_cover_path(QString::fromLatin1(c.profile), song));
        const QImage cover(path);
        EXPECT_EQ(cover.size(), QSize(c.side, c.side));
        // The 8-byte PNG signature, the chunk length and type (4 + 4), width and height (4 + 4)
        // and the bit depth byte come first, so offset 25 holds the colour type; 2 means RGB
        // without alpha.
        EXPECT_EQ(static_cast<int>(read_bytes(path)[25]), 2) << "8-bit RGB PNG";
        // Again for the same song and profile: the same file, replaced.
        EXPECT_EQ(create_standard_cover(song, QString::fromLatin1(c.profile)), path);
    }
    try {
        create_standard_cover(mp3(QStringLiteral("Song.mp3")), QStringLiteral("HD"));
        ADD_FAILURE() << "unknown profile accepted";
    } catch (const ConversionError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("出力サイズの設定が正しくありません。"));
    }
}

TEST_F(StandardCoverTest, BrandLineAndShortNameAreWhereTheLayoutPutsThem)
{
    const struct {
        const char* profile;
        // The SD sizes are not the FHD ones scaled down: 64 * 360 / 960 would give 24, not 31.
        int side, brand_size, name_size, margin;
    } cases[] = {{"FHD", 960, 34, 64, 40}, {"SD", 360, 17, 31, 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        const QImage cover(
            create_standard_cover(mp3(QStringLiteral("Hi.mp3")), QString::fromLatin1(c.profile)));

        // The brand line starts at (margin, margin) in pale blue.
        const Font brand_font = load_font(c.brand_size);
        const TextBox brand = text_box(QStringLiteral("♪ Kovalin"), brand_font, c.margin, c.margin);
        bool pale_blue = false;
        // Scans the full width from the top edge to two rows past the box, so ink above, beside or
        // just below the brand line fails as well.
        for (int y = 0; y < brand.bottom + 2; ++y) {
            for (int x = 0; x < c.side; ++x) {
                const QRgb pixel = cover.pixel(x, y);
                if (pixel == qRgb(0, 0, 0))
                    continue;
                ASSERT_TRUE(x >= brand.left && x < brand.right && y >= brand.top && y < brand.bottom);
                pale_blue |= pixel == qRgb(180, 210, 235);
            }
        }
        EXPECT_TRUE(pale_blue);

        // One line, centred on its own text box horizontally and on the line height vertically.
        const Font name_font = load_font(c.name_size);
        const int width = text_width(QStringLiteral("Hi"), name_font);
        const int height = line_height(name_font);
        const TextBox expected =
            text_box(QStringLiteral("Hi"), name_font, (c.side - width) / 2, (c.side - height) / 2);
        const Ink ink = name_ink(cover, brand.bottom + 2);
        ASSERT_FALSE(ink.empty());
        EXPECT_GE(ink.left, expected.left);
        // ink.right is the last lit column while the box's right edge is one past its end, hence
        // strictly less; the same goes for bottom.
        EXPECT_LT(ink.right, expected.right);
        EXPECT_GE(ink.top, expected.top);
        EXPECT_LT(ink.bottom, expected.bottom);
        EXPECT_LE(ink.top - expected.top, 1) << "the capital reaches the top of the box";
        // Halving drops a remainder: a box 51 wide on a 360 cover starts at 154 and ends at 205,
        // and 154 + 205 is 359, one off the side.
        EXPECT_NEAR(expected.left + expected.right, c.side, 1);
    }
}

TEST_F(StandardCoverTest, BlankBaseNameShowsUntitled)
{
    const QImage untitled(create_standard_cover(mp3(QStringLiteral("Untitled.mp3")), QStringLiteral("SD")));
    // The second name mixes an ideographic space (U+3000), a plain space and a tab, so trimming
    // ASCII blanks alone would not be enough.
    for (const QString& name : {QStringLiteral("   .mp3"), QStringLiteral("\u3000 \t.mp3")}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(QImage(create_standard_cover(mp3(name), QStringLiteral("SD"))), untitled);
    }
    // White space around a name is not drawn: the name sits exactly where the bare name does.
    const QImage bare(create_standard_cover(mp3(QStringLiteral("Track.mp3")), QStringLiteral("SD")));
    EXPECT_EQ(
        QImage(create_standard_cover(mp3(QStringLiteral("\u3000 Track \u3000.mp3")), QStringLiteral("SD"))),
        bare);
}

TEST_F(StandardCoverTest, LongNameTakesThreeCentredLinesEndingInAnEllipsis)
{
    const QString name = QStringLiteral("The Very Long Title Of A Song That Never Ends And Goes On And On "
                                        "Forever More Than Anyone Could Sing");
    const QImage cover(create_standard_cover(mp3(name + QStringLiteral(".mp3")), QStringLiteral("FHD")));

    const Font name_font = load_font(64);
    // A margin of 40 on both sides leaves 880 for a line, and the limit of three lines is what
    // forces the ellipsis.
    const QStringList lines = wrap_text_by_width(name, name_font, 960 - 2 * 40, 3);
    ASSERT_EQ(lines.size(), 3);
    ASSERT_TRUE(lines[2].endsWith(QStringLiteral("…")));
    const int height = line_height(name_font);
    // Three lines and the two gaps of 16 between them are centred as one block: a line height of
    // 80 would make it 272 tall, starting at row 344.
    const int block_top = (960 - (3 * height + 2 * 16)) / 2;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const int x = std::max(40, (960 - text_width(lines[i], name_font)) / 2);
        const TextBox box = text_box(lines[i], name_font, x, block_top + i * (height + 16));
        // Ink of this line only within its box; the box is centred and inside the margins.
        Ink ink;
        for (int y = box.top; y < box.bottom; ++y) {
            for (int px = 0; px < 960; ++px) {
                if (cover.pixel(px, y) == qRgb(0, 0, 0))
                    continue;
                ASSERT_TRUE(px >= box.left && px < box.right) << px << "," << y;
                ink.left = std::min(ink.left, px);
                ink.right = std::max(ink.right, px);
            }
        }
        EXPECT_FALSE(ink.empty());
        EXPECT_GE(box.left, 40);
        EXPECT_LE(box.right, 920);
        EXPECT_NEAR(box.left + box.right, 960, 1);
    }
}

TEST_F(StandardCoverTest, UnwritableTargetIsReported)
{
    const QString song = mp3(QStringLiteral("Song.mp3"));
    // A folder sitting at the exact target path makes the write fail whatever rights the user has,
    // which a read-only flag would not do for an administrator.
    ASSERT_TRUE(QDir().mkpath(standard_cover_path(QStringLiteral("SD"), song)));
    try {
        create_standard_cover(song, QStringLiteral("SD"));
        ADD_FAILURE() << "wrote over a folder";
    } catch (const ConversionError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("標準ジャケット画像を作成できませんでした。"));
        EXPECT_TRUE(error.cause());
    }
}
