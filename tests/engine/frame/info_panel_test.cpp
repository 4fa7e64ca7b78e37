/*
 * Renders song information panels to PNG files with create_info_image, loads them back and checks
 * them pixel by pixel. The expected places are worked out separately by expected_ink, which uses
 * the same font, wrapping and text box functions as a measure but takes the section rows from the
 * test. Other tests cover blank values, the file format, failures, two threads at once, reused
 * fonts and odd text. The font file and the work area are settings outside the fixture, so a test
 * may change them and TearDown puts them back.
 */
#include "engine/app_paths.h"
#include "engine/errors.h"
#include "engine/frame/info_panel.h"
#include "engine/profiles.h"
#include "engine/text/font.h"
#include "engine/text/text_drawing.h"
#include "engine/text/text_fitting.h"
#include "engine/work_area.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace converter;
using testing_support::read_bytes;
using testing_support::TempFolder;
using testing_support::write_bytes;

namespace {

// qRgb sets alpha to 255, so comparing these with QImage::pixel checks opacity as well as colour.
constexpr QRgb BLACK = qRgb(0, 0, 0);
constexpr QRgb DIVIDER = qRgb(80, 80, 80);

struct Rect {
    int left, top, right, bottom; // right and bottom exclusive
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

class InfoPanelTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // TearDown runs after a failed assertion too, so a font or work area set by one test does
        // not reach the next.
        set_font_file_for_testing({});
        reset_temp_directory();
    }

    QImage render(const VideoProfile& profile, const QString& title, const QString& artist = QString(),
                  const QString& album = QString())
    {
        // The counter gives each render its own file, so a panel is not read back from an earlier
        // call's output.
        const QString path = root.file(QStringLiteral("info_%1.png").arg(++rendered_));
        create_info_image(path, title, artist, album, profile);
        return QImage(path);
    }

    TempFolder root;
    int rendered_ = 0;
};

// Everything the panel may light, worked out from the layout rules: label boxes, value line
// boxes and divider rows.
std::vector<Rect> expected_ink(const VideoProfile& profile, const QStringList& values,
                               const int section_tops[3])
{
    const Font label_font = load_font(profile.label_font_size);
    const Font value_font = load_font(profile.value_font_size);
    const int gap = profile.is_fhd() ? 10 : 5;
    // The distance from the top of one value line to the top of the next. Line n therefore starts
    // at label.bottom + gap + n * pitch.
    const int pitch = line_height(value_font) + profile.line_spacing;
    const QString labels[] = {QStringLiteral("TITLE"), QStringLiteral("ARTIST"), QStringLiteral("ALBUM")};
    std::vector<Rect> ink;
    for (int i = 0; i < 3; ++i) {
        const int top = section_tops[i];
        const TextBox label = text_box(labels[i], label_font, profile.left_margin, top);
        ink.push_back({label.left, label.top, label.right, label.bottom});
        // Wrapping with the profile's own width and line limit gives the number of boxes to
        // expect, so a long value adds several boxes and a short one a single box.
        const QStringList lines =
            wrap_text_by_width(values[i], value_font, profile.text_area_width(), profile.max_lines);
        for (qsizetype n = 0; n < lines.size(); ++n) {
            const TextBox line = text_box(lines[n], value_font, profile.left_margin,
                                          label.bottom + gap + static_cast<int>(n) * pitch);
            ink.push_back({line.left, line.top, line.right, line.bottom});
        }
    }
    return ink;
}

} // namespace

TEST_F(InfoPanelTest, SectionsAndDividersSitAtTheirRows)
{
    // Within a profile the three sections repeat at a fixed step: 305 rows for FHD (100, 405, 710)
    // and 142 for SD (28, 170, 312). The dividers follow at the same step. Here divider_to is the
    // last lit column, so FHD runs from 70 to 890 and keeps 70 columns clear at the left and 69 at
    // the right.
    const struct {
        const char* profile;
        int width, height;
        int section_tops[3];
        int divider_rows[3];
        int thickness;
        int divider_from, divider_to;
    } cases[] = {
        {"FHD", 960, 1080, {100, 405, 710}, {393, 698, 1003}, 2, 70, 890},
        {"SD", 360, 480, {28, 170, 312}, {164, 306, 448}, 1, 24, 336},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        const VideoProfile profile = get_profile(QString::fromLatin1(c.profile));
        const QStringList values{
            QStringLiteral("夜明けのSymphony 東京 Remastered Edition さくら色の空へ Live at Budokan"),
            QStringLiteral("Kovalin"), QStringLiteral("Ag")};
        const QImage panel = render(profile, values[0], values[1], values[2]);
        ASSERT_EQ(panel.size(), QSize(c.width, c.height));

        // The order of the boxes matters below. With a title of three lines, index 0 is the title
        // label, 1 to 3 its lines, 4 the artist label, 5 its line, 6 the album label and 7 its
        // line. The dividers are then added as 8 to 10.
        std::vector<Rect> ink = expected_ink(profile, values, c.section_tops);
        for (int i = 0; i < 3; ++i) {
            const int row = c.divider_rows[i];
            for (int t = 0; t < c.thickness; ++t) {
                for (const int x :
                     {c.divider_from, c.divider_from + 1, (c.divider_from + c.divider_to) / 2, c.divider_to})
                    EXPECT_EQ(panel.pixel(x, row + t), DIVIDER) << "x " << x << " row " << row + t;
                // One column beyond either end must stay black, which fixes the divider's exact
                // length.
                EXPECT_EQ(panel.pixel(c.divider_from - 1, row + t), BLACK);
                EXPECT_EQ(panel.pixel(c.divider_to + 1, row + t), BLACK);
            }
            EXPECT_EQ(panel.pixel(c.divider_from, row - 1), BLACK);
            EXPECT_EQ(panel.pixel(c.divider_from, row + c.thickness), BLACK);
            // Rect excludes its right and bottom edges while divider_to is itself lit, hence the +
            // 1.
            ink.push_back({c.divider_from, row, c.divider_to + 1, row + c.thickness});
        }

        // Nothing is lit outside the expected boxes, and every text box holds ink.
        std::vector<int> lit(ink.size(), 0);
        for (int y = 0; y < panel.height(); ++y) {
            for (int x = 0; x < panel.width(); ++x) {
                if (panel.pixel(x, y) == BLACK)
                    continue;
                // The search does not stop at the first match: a pixel shared by two boxes counts
                // for both, so neither is reported as empty.
                bool inside = false;
                for (std::size_t r = 0; r < ink.size(); ++r) {
                    if (ink[r].contains(x, y)) {
                        inside = true;
                        ++lit[r];
                    }
                }
                ASSERT_TRUE(inside) << "stray ink at " << x << "," << y;
            }
        }
        for (std::size_t r = 0; r < ink.size(); ++r)
            EXPECT_GT(lit[r], 0) << "empty box " << r;
        // The labels' ink reaches the top of their boxes, so they sit on the prescribed rows.
        for (const std::size_t label : {std::size_t(0), std::size_t(4), std::size_t(6)}) {
            // The outer loop ends once a lit row is found, leaving the topmost one. A label
            // without ink would leave -1 here and is reported by the count of lit pixels above.
            int first_row = -1;
            for (int y = ink[label].top; y < ink[label].bottom && first_row < 0; ++y)
                for (int x = ink[label].left; x < ink[label].right; ++x)
                    if (panel.pixel(x, y) != BLACK)
                        first_row = y;
            EXPECT_LE(first_row - ink[label].top, 1) << "label " << label;
        }
        // The title takes three lines: three labels, 3 + 1 + 1 value lines, three dividers.
        EXPECT_EQ(ink.size(), 3u + 5u + 3u);
    }
}

// One pixel of the exact colour is enough for each text, so shades at the edges of the letters do
// not matter.
TEST_F(InfoPanelTest, TextsUseTheirColours)
{
    const VideoProfile profile = get_profile(QStringLiteral("FHD"));
    const QImage panel = render(profile, QStringLiteral("HIH"));
    const int tops[3] = {100, 405, 710};
    // Indexes 0 and 1 are the title's label and its single line. They come first whatever the
    // empty artist and album add.
    const std::vector<Rect> ink = expected_ink(profile, {QStringLiteral("HIH"), QString(), QString()}, tops);
    bool label_colour = false;
    bool white = false;
    for (int y = ink[0].top; y < ink[0].bottom; ++y)
        for (int x = ink[0].left; x < ink[0].right; ++x)
            label_colour |= panel.pixel(x, y) == qRgb(150, 200, 235);
    for (int y = ink[1].top; y < ink[1].bottom; ++y)
        for (int x = ink[1].left; x < ink[1].right; ++x)
            white |= panel.pixel(x, y) == qRgb(255, 255, 255);
    EXPECT_TRUE(label_colour);
    EXPECT_TRUE(white);
}

// A carriage return and line feed together become one blank, not two: "Wave\r\nTo\nYou" must match
// "Wave To You" to the pixel.
TEST_F(InfoPanelTest, EmptyValuesAndLineBreaks)
{
    const VideoProfile profile = get_profile(QStringLiteral("SD"));
    // Empty or blank values draw only labels and dividers.
    const QImage blank = render(profile, QString(), QStringLiteral(" \t\u3000 "), QStringLiteral("\r\n"));
    const QImage nothing = render(profile, QString());
    EXPECT_EQ(blank, nothing);
    // Values are drawn in white and labels in another colour, so a panel without a pure white
    // pixel shows no value text.
    for (int y = 0; y < blank.height(); ++y)
        for (int x = 0; x < blank.width(); ++x)
            ASSERT_NE(blank.pixel(x, y), qRgb(255, 255, 255));

    // Line breaks in a value are drawn as blanks, one paragraph.
    EXPECT_EQ(render(profile, QStringLiteral("Wave\r\nTo\nYou")),
              render(profile, QStringLiteral("Wave To You")));
}

TEST_F(InfoPanelTest, WritesAn8BitRgbPngReplacingAnOldFile)
{
    const QString path = root.file(QStringLiteral("info_sd_00000000.png"));
    // The old file is filled with 100000 bytes of other data, so the signature and header checked
    // below can come only from the new picture.
    ASSERT_TRUE(write_bytes(path, QByteArray(100000, 'x')));
    create_info_image(path, QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Album"),
                      get_profile(QStringLiteral("SD")));
    const QByteArray png = read_bytes(path);
    // A PNG begins with 8 signature bytes and the 25 byte IHDR chunk, 33 in all. The check keeps
    // the reads at offsets 12 to 25 within the data.
    ASSERT_GT(png.size(), 33);
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(png.mid(12, 4), QByteArray("IHDR"));
    // IHDR's data starts at offset 16, after the signature, length and type. Width and height take
    // 4 bytes each, which puts the bit depth at 24 and the colour type at 25.
    EXPECT_EQ(static_cast<int>(png[24]), 8) << "bits per channel";
    EXPECT_EQ(static_cast<int>(png[25]), 2) << "colour type RGB without alpha";
    const QImage image(path);
    EXPECT_EQ(image.size(), QSize(360, 480));
    EXPECT_FALSE(image.hasAlphaChannel());
}

TEST_F(InfoPanelTest, CreatesTheWorkArea)
{
    const QString area = set_temp_directory(root.file(QStringLiteral("output")));
    // The folder must not exist yet, or the test would not show that drawing a panel creates it.
    ASSERT_FALSE(QFileInfo::exists(area));
    create_info_image(QDir(area).filePath(QStringLiteral("info_fhd_1.png")), QStringLiteral("T"), QString(),
                      QString(), get_profile(QStringLiteral("FHD")));
    EXPECT_TRUE(QFileInfo(QDir(area).filePath(QStringLiteral("info_fhd_1.png"))).isFile());
}

TEST_F(InfoPanelTest, Failures)
{
    const VideoProfile profile = get_profile(QStringLiteral("SD"));

    // The PNG cannot be written: a folder has its name.
    const QString folder = root.file(QStringLiteral("info_sd_1.png"));
    ASSERT_TRUE(QDir().mkpath(folder));
    try {
        create_info_image(folder, QStringLiteral("T"), QString(), QString(), profile);
        ADD_FAILURE() << "wrote over a folder";
    } catch (const ConversionError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("曲情報の一時画像を保存できませんでした。"));
        // The error shown to the user keeps the underlying one as its cause.
        EXPECT_TRUE(error.cause());
    }

    // The work area cannot be created: the file-system error comes through as it is.
    ASSERT_TRUE(write_bytes(root.file(QStringLiteral("plain_file")), "x"));
    // A plain file stands where the work area should be, so no folder can be made there. The
    // picture's own path lies elsewhere, which leaves the work area as the reason for the failure.
    set_temp_directory(root.file(QStringLiteral("plain_file")));
    EXPECT_THROW(
        create_info_image(root.file(QStringLiteral("a.png")), QString(), QString(), QString(), profile),
        FileSystemError);
    // Without this the broken work area would still be set during the missing font case.
    reset_temp_directory();

    // The font is missing.
    set_font_file_for_testing(root.file(QStringLiteral("missing.ttc")));
    try {
        create_info_image(root.file(QStringLiteral("b.png")), QString(), QString(), QString(), profile);
        ADD_FAILURE() << "drew without a font";
    } catch (const ConversionError& error) {
        // Only the start of the message is compared, so text may follow it.
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("日本語フォントが見つかりません。")));
    }
}

TEST_F(InfoPanelTest, PanelsRenderedOnTwoThreadsAtOnceComeOutAlike)
{
    // A conversion renders on its worker thread while the window may render a preview.
    const VideoProfile profile = get_profile(QStringLiteral("SD"));
    const QString title = QStringLiteral("夜明けのSymphony 東京 Remastered Edition さくら色の空へ");
    const QImage expected = render(profile, title, QStringLiteral("Kovalin"));
    // Sized before the threads start: each thread then assigns only to its own slots, 0 to 2 or 3
    // to 5, and the vector needs no lock.
    std::vector<QImage> results(6);
    std::atomic<bool> failed = false;
    auto work = [&](int first) {
        try {
            for (int i = first; i < first + 3; ++i) {
                const QString path = root.file(QStringLiteral("thread_%1.png").arg(i));
                // Calls create_info_image directly, because render changes the fixture's counter
                // without a lock.
                create_info_image(path, title, QStringLiteral("Kovalin"), QString(), profile);
                results[static_cast<std::size_t>(i)] = QImage(path);
            }
        } catch (...) {
            // An exception that leaves a thread's function ends the whole program, so it is turned
            // into a flag that the main thread checks after the join.
            failed = true;
        }
    };
    std::thread other(work, 3);
    work(0);
    other.join();
    ASSERT_FALSE(failed);
    for (const QImage& result : results)
        EXPECT_EQ(result, expected);
}

TEST_F(InfoPanelTest, FontsHandedOutAgainDrawLikeFontsReadAfresh)
{
    // Released fonts are kept and handed out again, with what they measured and drew before.
    // The same font file under a name never loaded before is read afresh, and must give the
    // very same panel.
    const QString title =
        QStringLiteral("AVAWa ffi To.Ty, 夜明けの東京 e\u0301\u0308\u0323 Remastered さくら");
    const QString artist = QStringLiteral("Kovalin Orchestra feat. 初音");
    const QString album = QStringLiteral("ベスト・オブ Kovalin");
    for (const VideoProfile& profile : video_profiles()) {
        SCOPED_TRACE(profile.name.toStdString());
        // The same texts are drawn first in other fields, and so at other positions, then twice in
        // their own. The panel kept for comparison thus comes from fonts that have already
        // measured and drawn.
        render(profile, QStringLiteral("Wa To. 東京 ffi"), title, artist);
        render(profile, title, artist, album);
        const QImage kept = render(profile, title, artist, album);

        // The profile's name is part of the file name, so the second profile also gets a font path
        // not loaded before.
        const QString fresh_name = root.file(QStringLiteral("fresh_%1.ttc").arg(profile.name));
#ifdef Q_OS_WIN // a Windows "link" is a shortcut file, which no font reader follows
        ASSERT_TRUE(QFile::copy(font_file(), fresh_name));
#else
        ASSERT_TRUE(QFile::link(font_file(), fresh_name));
#endif
        set_font_file_for_testing(fresh_name);
        const QImage fresh = render(profile, title, artist, album);
        // Back to the usual font before the next profile, whose first renders must use the reused
        // fonts again.
        set_font_file_for_testing({});
        EXPECT_EQ(kept, fresh);
    }
}

// The texts are far too long, hold control and direction characters or contain joined emoji. The
// test asks only that drawing ends without an error and gives a panel of the right size.
TEST_F(InfoPanelTest, HostileTagsStillGiveAPanel)
{
    const VideoProfile profile = get_profile(QStringLiteral("FHD"));
    const QString huge = QString(20000, QChar(u'長'));
    const QString controls = QStringLiteral("\u0001\u0008\u001b[0m\u0000\u202eevil\u200b");
    // Both halves are unpaired: the high surrogate is followed by "b" and the low one comes after
    // "b", so neither forms a valid character.
    const QString surrogates = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00);
    const QString emoji = QStringLiteral("😀🎵🇯🇵👩‍👩‍👧");
    const QImage panel = render(profile, huge, controls + surrogates, emoji);
    EXPECT_EQ(panel.size(), QSize(960, 1080));
}
