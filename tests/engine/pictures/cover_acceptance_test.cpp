/*
 * Compares the verdict of full_decode_verdict on picture files with fixed expectations and with
 * what FFmpeg, run as a separate process, says of the same files. The fixture writes the bytes
 * into its temporary folder and judges the file there; since the file stays, a test can then give
 * the same path to FFmpeg, so the verdict has to be asked for first. The inputs run from harmless
 * oddities and damaged pictures through many kinds of intact JPEG and PNG to files cut at
 * successive lengths. Verdicts are compared as words, which a failing test prints.
 */
#include "engine/pictures/cover_acceptance.h"
#include "support/damaged_pictures.h"
#include "support/fixtures.h"
#include "support/jpeg_writing.h"

#include <QBuffer>
#include <QImageWriter>
#include <QProcess>

#include <gtest/gtest.h>

#include <tuple>

using namespace converter;
using namespace testing_support;

namespace {

QImage gradient(int width, int height, QImage::Format format)
{
    // The conversion decides what the encoder gets to see: Indexed8 leads to a palette PNG, RGBA64
    // to one with 16 bits a sample.
    return photo_like_picture(width, height).convertToFormat(format);
}

QByteArray encode(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Qt applies this to formats that know progressive scans, such as JPEG; the PNG callers leave
    // it false.
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

const char* verdict_name(DecodeVerdict verdict)
{
    switch (verdict) {
    case DecodeVerdict::Clean:
        return "clean";
    case DecodeVerdict::Damaged:
        return "damaged";
    case DecodeVerdict::NotJpegOrPng:
        return "not JPEG or PNG";
    }
    // Reached for a value outside the enumerators. The text equals no expected word, so a test
    // meeting it fails. Without a default label above, the compiler can warn when a verdict is
    // added.
    return "?";
}

class CoverAcceptance : public ::testing::Test {
protected:
    // Leaves the file in the folder under the given name for later FFmpeg runs. The check on the
    // write is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
    // value. The result points to a string literal, so callers may keep it.
    const char* verdict_on(const char* name, const QByteArray& bytes)
    {
        const QString path = folder_.file(QString::fromLatin1(name));
        EXPECT_TRUE(write_bytes(path, bytes));
        return verdict_name(full_decode_verdict(path));
    }

    TempFolder folder_;
};

// What FFmpeg itself makes of a picture file: the first frame it decodes and whether it
// reported a problem on the way.
struct FfmpegDecode {
    QByteArray frame_md5;
    // True until a run proves otherwise: the empty result returned after a timeout counts as a
    // complaint with no hash.
    bool complained = true;
};

FfmpegDecode ffmpeg_decode(const QString& path)
{
    QProcess ffmpeg;
    // The md5 output format prints one hash of the decoded frame to standard output, so equal text
    // means equal pixels. At log level "error", anything on standard error is a reported problem.
    ffmpeg.start(system_ffmpeg(), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                   QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                                   QStringLiteral("md5"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000))
        return {};
    // Both signs are needed, as FFmpeg can report a decoding error and still exit with 0.
    return {ffmpeg.readAllStandardOutput().trimmed(),
            ffmpeg.exitCode() != 0 || !ffmpeg.readAllStandardError().trimmed().isEmpty()};
}

} // namespace

TEST_F(CoverAcceptance, HarmlessOdditiesPassAsFfmpegReadsThem)
{
    for (const PictureOddity& oddity : harmless_picture_oddities()) {
        SCOPED_TRACE(oddity.name);
        EXPECT_STREQ(verdict_on(oddity.name, oddity.bytes), "clean");
        // FFmpeg decodes the very pixels of the clean picture.
        const QString original = folder_.file(QStringLiteral("original-") + QString::fromLatin1(oddity.name));
        // The undamaged counterpart needs a name of its own, or it would overwrite the odd file
        // that is decoded below.
        ASSERT_TRUE(write_bytes(original, oddity.original));
        const FfmpegDecode clean = ffmpeg_decode(original);
        // Without this stop, two failed runs would compare equal, both with an empty hash.
        ASSERT_FALSE(clean.complained);
        EXPECT_EQ(ffmpeg_decode(folder_.file(QString::fromLatin1(oddity.name))).frame_md5, clean.frame_md5);
    }
}

TEST_F(CoverAcceptance, DamageIsWhatFfmpegReportsToo)
{
    for (const DamagedPicture& picture : damaged_pictures()) {
        if (is_refused_for_size(picture))
            continue;
        SCOPED_TRACE(picture.name);
        EXPECT_STREQ(verdict_on(picture.name, picture.bytes), "damaged");
        EXPECT_TRUE(ffmpeg_decode(folder_.file(QString::fromLatin1(picture.name))).complained);
    }
}

// Takes the whole list without FFmpeg, including the pictures that the test above skips.
TEST_F(CoverAcceptance, EveryKindOfDamageIsFound)
{
    for (const DamagedPicture& picture : damaged_pictures())
        EXPECT_STREQ(verdict_on(picture.name, picture.bytes), "damaged") << picture.name;
}

TEST_F(CoverAcceptance, JpegsOfEveryKindThatCamerasAndEditorsWriteAreClean)
{
    struct Case {
        const char* name;
        QByteArray jpeg;
    };
    // Designated initialisers name what differs from the default kind and must follow the order in
    // which the fields are declared. The sampling factors are those of luma: 2 by 1 is 4:2:2, 1 by
    // 2 is 4:4:0, and 1 by 1 leaves all components at full size.
    const Case cases[] = {
        {"4-2-0.jpg", make_jpeg({})},
        {"4-4-4.jpg", make_jpeg({.luma_h = 1, .luma_v = 1})},
        {"4-2-2.jpg", make_jpeg({.luma_h = 2, .luma_v = 1})},
        {"4-4-0.jpg", make_jpeg({.luma_h = 1, .luma_v = 2})},
        {"grey.jpg", make_jpeg({.input = JCS_GRAYSCALE, .stored = JCS_GRAYSCALE, .luma_h = 1, .luma_v = 1})},
        {"cmyk.jpg", make_jpeg({.input = JCS_CMYK, .stored = JCS_CMYK, .luma_h = 1, .luma_v = 1})},
        {"ycck.jpg", make_jpeg({.input = JCS_CMYK, .stored = JCS_YCCK})},
        {"restart-every-mcu.jpg", make_jpeg({.restart_interval = 1})},
        {"restart-every-7-mcus.jpg", make_jpeg({.restart_interval = 7})},
        {"scan-per-component.jpg", make_jpeg({.scan_per_component = true})},
        {"scan-per-component-restarts.jpg", make_jpeg({.restart_interval = 5, .scan_per_component = true})},
        {"exif.jpg", make_jpeg({.orientation = 6})},
        {"progressive.jpg", make_jpeg({.progressive = true})},
        {"noise-qt.jpg", encoded_picture(noise_picture(200, 150, 11), "JPEG", 90)},
        {"photo-qt-100.jpg", encoded_picture(photo_like_picture(333, 257), "JPEG", 100)},
        {"photo-qt-20.jpg", encoded_picture(photo_like_picture(333, 257), "JPEG", 20)},
    };
    for (const Case& c : cases) {
        // An empty array means that no JPEG was made; stopping here keeps that apart from a wrong
        // verdict.
        ASSERT_FALSE(c.jpeg.isEmpty()) << c.name;
        EXPECT_STREQ(verdict_on(c.name, c.jpeg), "clean") << c.name;
    }
}

// Kinds of JPEG that libjpeg does not decode, or that FFmpeg may not: the cover is what FFmpeg,
// which reads it for the video, makes of it.
TEST_F(CoverAcceptance, JpegsLeftToFfmpegGetItsAnswer)
{
    QByteArray twelve_bit = make_jpeg({});
    // Two marker bytes and two length bytes come before the sample precision, hence offset 4. The
    // header now claims 12 bits while the coded data is still that of 8. The source must be
    // baseline, since another kind has a different frame marker.
    twelve_bit[twelve_bit.indexOf("\xff\xc0") + 4] = char(12);
    struct Case {
        const char* name;
        QByteArray jpeg;
    };
    std::vector<Case> cases{{"arithmetic.jpg", make_jpeg({.arithmetic = true})}, {"12-bit.jpg", twelve_bit}};
    // FFmpeg writes lossless JPEGs; one without the encoder (the reduced Windows build) has none.
    const QString lossless = folder_.file(QStringLiteral("lossless-source.jpg"));
    QProcess writer;
    writer.start(system_ffmpeg(), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                   QStringLiteral("lavfi"), QStringLiteral("-i"),
                                   QStringLiteral("testsrc=s=64x48"), QStringLiteral("-frames:v"),
                                   QStringLiteral("1"), QStringLiteral("-c:v"), QStringLiteral("ljpeg"),
                                   QStringLiteral("-pix_fmt"), QStringLiteral("bgr24"), lossless});
    if (writer.waitForFinished(60000) && writer.exitCode() == 0)
        cases.push_back({"lossless.jpg", read_bytes(lossless)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called before the comparison because it writes the file that ffmpeg_decode reads, and
        // the order in which a macro's arguments are evaluated is not fixed.
        const char* verdict = verdict_on(c.name, c.jpeg);
        EXPECT_STREQ(verdict, ffmpeg_decode(folder_.file(QString::fromLatin1(c.name))).complained ? "damaged"
                                                                                                  : "clean");
    }
}

TEST_F(CoverAcceptance, IntactPicturesOfEveryKindPass)
{
    const QImage rgb = gradient(97, 61, QImage::Format_RGB32);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* verdict;
    };
    // The last three have picture names but are judged by their bytes. The GIF header needs its
    // explicit length of 10: taken as a C string it would end at the first zero byte, after 7.
    const Case cases[] = {
        {"baseline.jpg", encode(rgb, "JPEG"), "clean"},
        {"progressive.jpg", encode(rgb, "JPEG", true), "clean"},
        {"grey.jpg", encode(gradient(97, 61, QImage::Format_Grayscale8), "JPEG"), "clean"},
        {"rotated.jpg", with_exif_orientation(encode(rgb, "JPEG"), 6), "clean"},
        {"rgb.png", encode(rgb, "PNG"), "clean"},
        {"palette.png", encode(gradient(97, 61, QImage::Format_Indexed8), "PNG"), "clean"},
        {"grey16.png", encode(gradient(97, 61, QImage::Format_Grayscale16), "PNG"), "clean"},
        {"rgba64.png", encode(gradient(97, 61, QImage::Format_RGBA64), "PNG"), "clean"},
        {"transparent.png", encode(gradient(97, 61, QImage::Format_ARGB32), "PNG"), "clean"},
        // The largest picture accepted, and one row more.
        {"largest.png", one_colour_png(8192, 8192), "clean"},
        {"one-row-too-many.png", one_colour_png(8192, 8193), "damaged"},
        {"gif-as.jpg", QByteArray("GIF89a\x01\x00\x01\x00", 10), "not JPEG or PNG"},
        {"text.png", QByteArray("this is not a picture\n"), "not JPEG or PNG"},
        {"empty.png", QByteArray(), "not JPEG or PNG"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(verdict_on(c.name, c.bytes), c.verdict) << c.name;
}

TEST_F(CoverAcceptance, EveryFileCutShortOfItsDataIsDamaged)
{
    const QImage rgb = gradient(64, 48, QImage::Format_RGB32);
    // data_end is how many bytes at the tail may go missing without harm. For a JPEG of 1000
    // bytes, lengths 8 to 997 must be damaged, 998 and 999 clean; with 0 for the PNG, every
    // shortened length must be damaged.
    for (const auto& [name, whole, data_end] :
         {std::tuple{"cut.jpg", encode(rgb, "JPEG"), 2},
          std::tuple{"cut-progressive.jpg", encode(rgb, "JPEG", true), 2},
          std::tuple{"cut.png", encode(rgb, "PNG"), 0}}) {
        // The whole file has to pass first, or "damaged" for the cut ones would prove nothing.
        ASSERT_STREQ(verdict_on(name, whole), "clean") << name;
        // From the signature on; shorter files carry no signature at all. A JPEG's data ends
        // before its two-byte end marker, a PNG's with its end chunk.
        for (qsizetype length = 8; length < whole.size(); ++length)
            ASSERT_STREQ(verdict_on(name, whole.left(length)),
                         length >= whole.size() - data_end ? "clean" : "damaged")
                << name << " cut at " << length;
    }
}
