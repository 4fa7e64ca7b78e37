/*
 * Builds preview stills from an MP3 and a cover picture and checks the composed frame: the cover
 * fitted into the left panel, the info panel pasted to its right. The fixture makes a tagged MP3
 * in a temporary folder; its helpers write covers, run create_preview_image and return either the
 * frame or the error message. Further tests cover damaged and odd covers, the order of input
 * errors, relative paths and cancelling. The last groups call the scaler and the completeness
 * check directly, without a preview. Font and work area are settings outside the fixture, so tests
 * that change them depend on the order of their calls.
 */
#include "engine/app_paths.h"
#include "engine/errors.h"
#include "engine/frame/info_panel.h"
#include "engine/frame/preview_still.h"
#include "engine/pictures/lanczos_resize.h"
#include "engine/pictures/picture_loading.h"
#include "engine/profiles.h"
#include "engine/songs/song_tags.h"
#include "engine/work_area.h"
#include "support/damaged_pictures.h"
#include "support/fixtures.h"
#include "support/tagging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

// GoogleTest finds this overload by argument lookup in QString's own namespace, the global one, so
// it has to stay outside the unnamed namespace. Failed comparisons then print readable text.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace converter;
using testing_support::encoded_picture;
using testing_support::noise_picture;
using testing_support::TempFolder;

namespace {

const QString PREVIEW_FAILED = QStringLiteral("変換前プレビューを作成できませんでした。");
const QColor COVER_COLOUR(200, 40, 40);

// An 8 x 8 red CMYK JPEG with an Adobe marker (inverted CMYK), as scanners and print workflows
// write them.
const QByteArray CMYK_JPEG(
    "\xff\xd8\xff\xee\x00\x0e\x41\x64\x6f\x62\x65\x00\x64\x00\x00\x00\x00\x02\xff\xdb\x00\x43\x00\x08"
    "\x06\x06\x07\x06\x05\x08\x07\x07\x07\x09\x09\x08\x0a\x0c\x14\x0d\x0c\x0b\x0b\x0c\x19\x12\x13\x0f"
    "\x14\x1d\x1a\x1f\x1e\x1d\x1a\x1c\x1c\x20\x24\x2e\x27\x20\x22\x2c\x23\x1c\x1c\x28\x37\x29\x2c\x30"
    "\x31\x34\x34\x34\x1f\x27\x39\x3d\x38\x32\x3c\x2e\x33\x34\x32\xff\xdb\x00\x43\x01\x09\x09\x09\x0c"
    "\x0b\x0c\x18\x0d\x0d\x18\x32\x21\x1c\x21\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32"
    "\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32"
    "\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\x32\xff\xc0\x00\x14\x08\x00\x08\x00\x08\x04\x01\x22"
    "\x00\x02\x11\x01\x03\x11\x01\x04\x22\x00\xff\xc4\x00\x16\x00\x01\x01\x01\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x06\x07\xff\xc4\x00\x14\x10\x01\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\xff\xc4\x00\x15\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x06\x07\xff\xc4\x00\x14\x11\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\xff\xda\x00\x0e\x04\x01\x00\x02\x11\x03\x11\x04\x00\x00\x3f\x00\xb3\x00\x99"
    "\x0d\x6f\xe0\x3f\xff\xd9",
    294);

// A complete JPEG whose frame header claims width x height.
QByteArray jpeg_claiming(int width, int height)
{
    QByteArray bytes = encoded_picture(noise_picture(16, 16, 7), "JPEG");
    // FF C0 opens a baseline frame header: 2 marker bytes, 2 for the length, 1 for the precision,
    // then height and width as two bytes each, high byte first. Height is thus at offset 5 and
    // width at 7. 60000 is 0xEA60 and is stored as EA 60. The image data still belongs to a 16 x
    // 16 picture.
    const qsizetype sof = bytes.indexOf(QByteArray("\xff\xc0", 2));
    if (sof < 0)
        return {};
    bytes[sof + 5] = char(height >> 8);
    bytes[sof + 6] = char(height & 0xff);
    bytes[sof + 7] = char(width >> 8);
    bytes[sof + 8] = char(width & 0xff);
    return bytes;
}

QStringList leftover_info_panels()
{
    // The info panel is an intermediate file in the work area. The tests expect this list to be
    // empty after a failure as well as after a success.
    return QDir(temp_dir()).entryList({QStringLiteral("preview_info_*")}, QDir::Files);
}

class PreviewStill : public ::testing::Test {
protected:
    void SetUp() override
    {
        mp3_ = folder_.file(QStringLiteral("曲.mp3"));
        ASSERT_TRUE(testing_support::copy_sample_mp3(mp3_));
        testing_support::Id3Tag tag;
        tag.title = {QStringLiteral("夜明けの歌")};
        tag.artist = {QStringLiteral("Artist")};
        tag.album = {QStringLiteral("Album")};
        ASSERT_TRUE(testing_support::write_id3v2_tag(mp3_, tag));
    }

    void TearDown() override
    {
        // Undoes a missing font set by a test, even when that test stopped early.
        set_font_file_for_testing(QString());
        cleanup_temp_files();
    }

    QString cover(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder_.file(name);
        // EXPECT and not ASSERT: the ASSERT macros return without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(testing_support::write_bytes(path, bytes));
        return path;
    }

    QString solid_cover(int width, int height)
    {
        // The size is part of the name, so covers of different sizes do not overwrite each other
        // within a test.
        const QString path = folder_.file(QStringLiteral("cover_%1x%2.png").arg(width).arg(height));
        EXPECT_TRUE(testing_support::write_picture(path, width, height, COVER_COLOUR));
        return path;
    }

    QImage preview(const QString& cover_file, const QString& profile)
    {
        const QString path = create_preview_image(mp3_, cover_file, profile);
        // Conversion to one fixed format lets whole frames be compared with == whatever format the
        // file was loaded in.
        return QImage(path).convertToFormat(QImage::Format_RGB888);
    }

    QString preview_error(const QString& mp3, const QString& cover_file, const QString& profile)
    {
        // Turns the outcome into text so that tests can compare it in one line. "(no error)"
        // stands for success and therefore never matches an expected message.
        try {
            create_preview_image(mp3, cover_file, profile);
        } catch (const ConversionError& error) {
            return error.message();
        }
        return QStringLiteral("(no error)");
    }

    TempFolder folder_;
    QString mp3_;
};

// Each channel may differ by up to the tolerance, inclusive; 0 asks for the exact colour. Alpha is
// not compared.
bool near(QRgb actual, const QColor& expected, int tolerance)
{
    return std::abs(qRed(actual) - expected.red()) <= tolerance &&
           std::abs(qGreen(actual) - expected.green()) <= tolerance &&
           std::abs(qBlue(actual) - expected.blue()) <= tolerance;
}

QString describe(QRgb pixel)
{
    return QStringLiteral("(%1, %2, %3)").arg(qRed(pixel)).arg(qGreen(pixel)).arg(qBlue(pixel));
}

} // namespace

// The cover is scaled to fit a square as wide as the panel, enlarged if need be, and centred. 1000
// x 500 becomes 960 x 480 in FHD, with its top at (1080 - 480) / 2 = 300. A side never falls below
// one pixel: 3000 x 1 would be 0.32 high and gets 1, placed at row 539 because 539.5 is rounded
// down.
TEST_F(PreviewStill, CoverIsFittedAndCentredInTheLeftPanel)
{
    struct Case {
        const char* profile;
        int width, height;
        QRect placed;
    };
    const Case cases[] = {
        {"FHD", 500, 500, {0, 60, 960, 960}},
        {"FHD", 1000, 500, {0, 300, 960, 480}},
        {"SD", 500, 1000, {90, 60, 180, 360}},
        {"FHD", 3000, 1, {0, 539, 960, 1}},
        {"FHD", 1, 3000, {479, 60, 1, 960}},
        {"sd", 1, 1, {0, 60, 360, 360}},
        // 2.5 and 3.5 pixels round to the even neighbours 2 and 4.
        {"SD", 720, 5, {0, 239, 360, 2}},
        {"SD", 720, 7, {0, 238, 360, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2x%3")
                         .arg(QLatin1String(c.profile))
                         .arg(c.width)
                         .arg(c.height)
                         .toStdString());
        const VideoProfile profile = get_profile(QString::fromLatin1(c.profile));
        const QImage frame = preview(solid_cover(c.width, c.height), QString::fromLatin1(c.profile));
        ASSERT_EQ(frame.size(), QSize(profile.width, profile.height));
        const QRect& r = c.placed;
        // QRect's right and bottom are the last pixels inside it, so these are the true corners.
        // Tolerance 0 also shows that scaling leaves a solid colour unchanged right up to the
        // edges.
        for (const QPoint& inside : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()})
            EXPECT_TRUE(near(frame.pixel(inside), COVER_COLOUR, 0))
                << describe(frame.pixel(inside)).toStdString();
        const QRect left_panel(0, 0, profile.panel_width, profile.height);
        for (const QPoint& outside :
             {r.topLeft() - QPoint(1, 1), r.topLeft() + QPoint(-1, 0), r.topLeft() + QPoint(0, -1),
              r.bottomRight() + QPoint(1, 0), r.bottomRight() + QPoint(0, 1), QPoint(r.center().x(), 0),
              QPoint(r.center().x(), profile.height - 1)}) {
            // Some of the points fall off the frame or into the info panel when the cover fills
            // the width. For a cover at x = 0, the point to its left is at -1 and is skipped.
            if (left_panel.contains(outside) && !r.contains(outside)) {
                EXPECT_EQ(frame.pixel(outside), qRgb(0, 0, 0)) << outside.x() << "," << outside.y();
            }
        }
    }
}

TEST_F(PreviewStill, InfoPanelIsPastedUnscaledAndThenDeleted)
{
    const QString preview_file = create_preview_image(mp3_, solid_cover(300, 300), QStringLiteral("FHD"));
    EXPECT_EQ(preview_file, preview_image_path(QStringLiteral("FHD"), mp3_));
    EXPECT_TRUE(QFileInfo(preview_file).fileName().startsWith(QLatin1String("preview_fhd_")));
    // The still must be the only file left in the work area, which shows that the intermediate
    // info panel has been deleted.
    EXPECT_EQ(QDir(temp_dir()).entryList(QDir::Files), QStringList{QFileInfo(preview_file).fileName()});
    const QImage frame(preview_file);
    EXPECT_FALSE(frame.hasAlphaChannel());

    const VideoProfile profile = get_profile(QStringLiteral("FHD"));
    // The reference goes to the test's own folder and is drawn from the tags read back from the
    // MP3, as an independent copy of what the still should contain.
    const QString reference_file = folder_.file(QStringLiteral("panel.png"));
    const SongTags tags = get_tags(mp3_);
    create_info_image(reference_file, tags.title, tags.artist, tags.album, profile);
    const QImage reference = QImage(reference_file).convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(reference.size(), QSize(profile.panel_width, profile.height));
    // Equality over the full panel size, starting at column panel_width, rules out any scaling or
    // shift of the pasted panel.
    EXPECT_TRUE(frame.convertToFormat(QImage::Format_RGB888)
                    .copy(QRect(QPoint(profile.panel_width, 0), reference.size())) == reference);
}

// The stored colour counts and alpha is dropped. Blending over black would turn (10, 200, 30) at
// alpha 128 into about (5, 100, 15), and at alpha 0 into black.
TEST_F(PreviewStill, PixelFormatsAreConvertedToRgbWithoutBlendingAlpha)
{
    QImage transparent(40, 40, QImage::Format_ARGB32);
    transparent.fill(qRgba(10, 200, 30, 0));
    QImage translucent(40, 40, QImage::Format_ARGB32);
    translucent.fill(qRgba(10, 200, 30, 128));
    QImage palette(40, 40, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(0, 0, 0), qRgba(50, 60, 250, 0)});
    palette.fill(1);
    QImage grey(40, 40, QImage::Format_Grayscale8);
    grey.fill(77);
    QImage deep(40, 40, QImage::Format_RGBA64);
    // Multiplying by 257 spreads an 8 bit value over 16 bits: 10 becomes 2570, or 0x0A0A. The
    // expected result is therefore 10 again, with a tolerance of 1 for the reduction.
    deep.fill(QColor::fromRgba64(qRgba64(10 * 257, 20 * 257, 30 * 257, 0)));
    QImage plain(40, 40, QImage::Format_RGB32);
    plain.fill(qRgb(90, 180, 60));

    struct Case {
        const char* name;
        QByteArray bytes;
        QColor expected;
        int tolerance;
    };
    // Lossless pictures must match exactly, while the JPEG rows allow for compression loss. The
    // last row holds JPEG data under a .png name, so the kind of picture has to be told from its
    // contents.
    const Case cases[] = {
        {"transparent.png", encoded_picture(transparent, "PNG"), QColor(10, 200, 30), 0},
        {"translucent.png", encoded_picture(translucent, "PNG"), QColor(10, 200, 30), 0},
        {"palette.png", encoded_picture(palette, "PNG"), QColor(50, 60, 250), 0},
        {"grey.png", encoded_picture(grey, "PNG"), QColor(77, 77, 77), 0},
        {"deep.png", encoded_picture(deep, "PNG"), QColor(10, 20, 30), 1},
        {"cmyk.jpg", CMYK_JPEG, QColor(255, 0, 0), 12},
#ifndef Q_OS_WIN // the Windows SDK's Qt has no WebP plugin
        {"lossless.webp", encoded_picture(plain, "WEBP", 100), QColor(90, 180, 60), 0},
#endif
        {"jpeg-inside.png", encoded_picture(plain, "JPEG", 95), QColor(90, 180, 60), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An encoder without support for the format gives no data; this reports it here and not as
        // a failed preview.
        ASSERT_FALSE(c.bytes.isEmpty());
        const QImage frame = preview(cover(QString::fromLatin1(c.name), c.bytes), QStringLiteral("SD"));
        ASSERT_EQ(frame.size(), QSize(720, 480));
        // A square cover fills 360 x 360 pixels from row 60 in SD, so these are its first pixel,
        // its middle and its last pixel at (359, 419).
        for (const QPoint& p : {QPoint(0, 60), QPoint(180, 240), QPoint(359, 419)})
            EXPECT_TRUE(near(frame.pixel(p), c.expected, c.tolerance))
                << describe(frame.pixel(p)).toStdString();
        EXPECT_EQ(frame.pixel(180, 59), qRgb(0, 0, 0));
    }
}

TEST_F(PreviewStill, UndecodablePicturesFailCleanly)
{
    const QByteArray jpeg = encoded_picture(noise_picture(200, 150, 7), "JPEG", 90);
    const QByteArray png = encoded_picture(noise_picture(200, 150, 7), "PNG");
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The 40 byte PNG holds the signature, the complete header chunk (33 bytes together) and 7
    // bytes of what follows. The two huge pictures only claim their size: 100000 x 100000 would be
    // 10 billion pixels, so they must be refused without room being made for them.
    const Case cases[] = {
        {"text.jpg", QByteArray("this is not a picture\n")},
        {"empty.png", QByteArray()},
        {"truncated.jpg", jpeg.left(jpeg.size() / 2)},
        {"truncated.png", png.left(png.size() / 2)},
        {"header-only.png", png.left(40)},
        {"huge.png", testing_support::png_claiming(100000, 100000)},
        {"huge.jpg", jpeg_claiming(60000, 60000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(preview_error(mp3_, cover(QString::fromLatin1(c.name), c.bytes), QStringLiteral("FHD")),
                  PREVIEW_FAILED);
        // The info panel must be gone although the cover failed.
        EXPECT_TRUE(leftover_info_panels().isEmpty());
    }
    // Every cover that a conversion refuses as damaged or too large is refused here as well.
    for (const testing_support::DamagedPicture& picture : testing_support::damaged_pictures()) {
        SCOPED_TRACE(picture.name);
        EXPECT_EQ(preview_error(mp3_, cover(QString::fromLatin1(picture.name), picture.bytes),
                                QStringLiteral("FHD")),
                  PREVIEW_FAILED);
        EXPECT_TRUE(leftover_info_panels().isEmpty());
    }
}

// The preview takes the conversion's decision: a cover with a harmless oddity shows exactly as
// the clean picture it was made from.
TEST_F(PreviewStill, HarmlessOdditiesShowAsTheirCleanPicture)
{
    for (const testing_support::PictureOddity& oddity : testing_support::harmless_picture_oddities()) {
        SCOPED_TRACE(oddity.name);
        const QImage clean =
            preview(cover(QStringLiteral("clean-") + QString::fromLatin1(oddity.name), oddity.original),
                    QStringLiteral("SD"));
        // Two null images compare equal, so without this check a failure on both sides would pass.
        ASSERT_FALSE(clean.isNull());
        EXPECT_TRUE(preview(cover(QString::fromLatin1(oddity.name), oddity.bytes), QStringLiteral("SD")) ==
                    clean);
    }
}

// An EXIF block after the image data is found only at the end of the stream: the streamed
// cover is given up there and the frame is composed again from the picture decoded whole,
// with the same pixels.
TEST_F(PreviewStill, CoverGivenUpAtItsEndIsComposedAgainFromTheWholePicture)
{
    const QByteArray png = encoded_picture(noise_picture(700, 500, 7), "PNG");
    // A PNG chunk starts with a 4 byte length before its type, so the IEND chunk begins 4 bytes
    // ahead of its name. The new chunk goes in just there, after the image data.
    const qsizetype end = png.lastIndexOf(QByteArray("IEND")) - 4;
    ASSERT_GT(end, 0);
    // A minimal little-endian TIFF block: an 8 byte header pointing to offset 8, a count of zero
    // entries and a zero link to the next directory, 8 + 2 + 4 = 14 bytes. It names no
    // orientation, so the picture must look the same. The length is given because the data
    // contains zero bytes.
    const QByteArray exif("II*\0\x08\0\0\0\0\0\0\0\0\0", 14);
    const QByteArray body = QByteArray("eXIf") + exif;
    // PNG stores its numbers high byte first: 14 becomes 00 00 00 0E.
    const auto be32 = [](quint32 value) {
        return QByteArray(1, char(value >> 24)) + char(value >> 16) + char(value >> 8) + char(value);
    };
    // The CRC-32 that PNG prescribes, taken over the chunk's type and data but not its length. It
    // starts with all bits set and is inverted when written, as ~crc below.
    quint32 crc = 0xffffffffu;
    for (const char c : body) {
        crc ^= uchar(c);
        // 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit, without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    // The length field counts the 14 data bytes alone, not the 4 of the type, hence exif.size()
    // and not body.size().
    const QByteArray late_exif =
        png.left(end) + be32(quint32(exif.size())) + body + be32(~crc) + png.mid(end);

    const QImage plain = preview(cover(QStringLiteral("plain.png"), png), QStringLiteral("FHD"));
    const QImage given_up = preview(cover(QStringLiteral("late-exif.png"), late_exif), QStringLiteral("FHD"));
    ASSERT_FALSE(plain.isNull());
    EXPECT_TRUE(given_up == plain);
}

TEST_F(PreviewStill, InputFailuresInOrder)
{
    const QString missing_mp3 = folder_.file(QStringLiteral("missing.mp3"));
    const QString missing_cover = folder_.file(QStringLiteral("missing.jpg"));
    const QString good_cover = solid_cover(10, 10);
    // Both files are missing here, and the MP3 is the one reported: it is checked before the
    // cover.
    EXPECT_EQ(preview_error(missing_mp3, missing_cover, QStringLiteral("FHD")),
              QStringLiteral("MP3ファイルが見つかりません。"));
    EXPECT_EQ(preview_error(mp3_, missing_cover, QStringLiteral("FHD")),
              QStringLiteral("ジャケット画像が見つかりません。"));
    // A folder exists at this path but is no picture file, so it counts as a missing cover.
    EXPECT_EQ(preview_error(mp3_, folder_.path(), QStringLiteral("FHD")),
              QStringLiteral("ジャケット画像が見つかりません。"));
    EXPECT_EQ(preview_error(mp3_, good_cover, QStringLiteral("HD")),
              QStringLiteral("出力サイズの設定が正しくありません。"));

    // A missing font fails in the info panel with its own message, and leaves nothing behind.
    set_font_file_for_testing(folder_.file(QStringLiteral("missing-font.ttc")));
    const QString font_error = preview_error(mp3_, good_cover, QStringLiteral("FHD"));
    EXPECT_NE(font_error, QStringLiteral("(no error)"));
    // The general preview message must not hide the more exact one about the font.
    EXPECT_NE(font_error, PREVIEW_FAILED);
    EXPECT_TRUE(leftover_info_panels().isEmpty());
    set_font_file_for_testing(QString());

    // A work area that cannot be created is a general file-system error, not a preview failure.
    set_temp_directory(good_cover);
    // The work area now points to the cover, a regular file, so no folder can be created there.
    EXPECT_THROW(create_preview_image(mp3_, good_cover, QStringLiteral("FHD")), FileSystemError);
}

TEST_F(PreviewStill, RelativePathsAreResolved)
{
    // The current folder belongs to the whole process, so it is remembered and put back before the
    // result is checked.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder_.path()));
    const QString cover_file = QFileInfo(solid_cover(20, 10)).fileName();
    QString preview_file;
    // EXPECT_NO_THROW catches an exception here, so the line that restores the folder is still
    // reached.
    EXPECT_NO_THROW(preview_file =
                        create_preview_image(QStringLiteral("曲.mp3"), cover_file, QStringLiteral("SD")));
    QDir::setCurrent(previous);
    // The still's name depends on the MP3's path, so a relative path must lead to the same name as
    // the absolute one.
    EXPECT_EQ(preview_file, preview_image_path(QStringLiteral("SD"), mp3_));
}

TEST(LanczosResize, ReductionAveragesEverySourcePixel)
{
    // A one-pixel checkerboard: sampling a few pixels would give black or white, not grey.
    QImage board(300, 200, QImage::Format_Grayscale8);
    for (int y = 0; y < board.height(); ++y) {
        for (int x = 0; x < board.width(); ++x)
            board.scanLine(y)[x] = ((x + y) % 2) ? 255 : 0;
    }
    // Each target pixel covers about 10 x 12 source pixels, half of them black and half white.
    // Their mean is 127.5, and the tolerance of 3 leaves room for the filter's uneven weights.
    const QImage reduced = lanczos_resize(board, 29, 17);
    ASSERT_EQ(reduced.size(), QSize(29, 17));
    ASSERT_EQ(reduced.format(), QImage::Format_RGB888);
    for (int y = 0; y < reduced.height(); ++y) {
        for (int x = 0; x < reduced.width(); ++x)
            ASSERT_NEAR(qRed(reduced.pixel(x, y)), 128, 3) << x << "," << y;
    }
}

TEST(LanczosResize, SameSizeKeepsEveryPixel)
{
    const QImage source = noise_picture(37, 23, 7);
    EXPECT_TRUE(lanczos_resize(source, 37, 23) == source.convertToFormat(QImage::Format_RGB888));
}

// The scaler's results, pinned to the byte: faster arithmetic must give exactly these stills.
TEST(LanczosResize, ResultsStayExactlyWhatTheyWere)
{
    const QImage photo = noise_picture(1237, 901, 7);
    // The rows cover a moderate reduction, a strong one that changes the proportions, a greyscale
    // source and an enlargement from 37 x 23.
    const struct {
        QImage source;
        QSize size;
        const char* sha1;
    } cases[] = {
        {photo, {960, 699}, "93c77b4df367d45469f56319178680e8ac49c901"},
        {photo, {101, 37}, "71f88c779b46098d7a28bf7a7f9df6f9c04337c8"},
        {photo.convertToFormat(QImage::Format_Grayscale8),
         {333, 243},
         "fb7cd0d15ae7b936231d80aa4d2a12d523ce91a3"},
        {noise_picture(37, 23, 7), {960, 597}, "6aa6e28696a66c1846dc831d74f38af253a616ed"},
    };
    for (const auto& c : cases) {
        const QImage scaled = lanczos_resize(c.source, c.size.width(), c.size.height());
        QCryptographicHash hash(QCryptographicHash::Sha1);
        // Hashes row by row because QImage pads each row to a multiple of 4 bytes. A row 101
        // pixels wide has 303 bytes of colour and one of padding, which must not enter the hash.
        for (int y = 0; y < scaled.height(); ++y)
            hash.addData(QByteArrayView(scaled.constScanLine(y), qsizetype(scaled.width()) * 3));
        EXPECT_EQ(hash.result().toHex().toStdString(), c.sha1) << c.size.width() << "x" << c.size.height();
    }
}

// Tries each shorter length from 0 upwards. The end marker is 2 bytes long, so just the two
// longest cuts, size - 2 and size - 1, still pass.
TEST(PictureLoading, JpegIsCompleteWithAllItsData)
{
    const QByteArray jpeg = encoded_picture(noise_picture(64, 48, 7), "JPEG", 80);
    ASSERT_TRUE(is_intact_picture_data(jpeg.constData(), jpeg.size()));
    // The added text is 14 bytes long. The joined array is a temporary that lives until the call
    // has returned, so the pointer stays valid.
    EXPECT_TRUE(is_intact_picture_data((jpeg + QByteArray("trailing bytes")).constData(), jpeg.size() + 14));
    EXPECT_TRUE(is_intact_picture_data(CMYK_JPEG.constData(), CMYK_JPEG.size()));
    // Without its end marker the data is still complete; any shorter, it is not.
    for (qsizetype length = 0; length < jpeg.size(); ++length)
        ASSERT_EQ(is_intact_picture_data(jpeg.constData(), length), length >= jpeg.size() - 2) << length;
}

TEST_F(PreviewStill, CancelFlagStopsTheRenderingAndWritesNothing)
{
    // The inputs are good, so the cancel flag is the reason for the exception and not a missing
    // file.
    const QString cover_file = solid_cover(40, 30);
    const QString output_folder = folder_.file(QStringLiteral("out"));
    set_temp_directory(output_folder);
    // Set before the call, so the request is already there when rendering begins.
    const std::atomic<bool> cancel{true};
    EXPECT_THROW(create_preview_image(mp3_, cover_file, QStringLiteral("FHD"), &cancel), ConversionCancelled);
    // Cancelling must come before the work area is created, not merely before the still is
    // written.
    EXPECT_FALSE(QFileInfo::exists(output_folder));
    reset_temp_directory();
}
