/*
 * Checks the verdict that a full decode gives on a cover file: clean, damaged, or neither JPEG nor
 * PNG. Pictures are encoded in memory or taken from the shared lists of oddities and damage,
 * written to the fixture's folder and judged there. For those lists, FFmpeg then decodes the same
 * file as a second opinion, so verdict_on has to run before ffmpeg_decode can find it.
 */
#include "engine/cover_acceptance.h"
#include "support/damaged_pictures.h"
#include "support/fixtures.h"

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
    return photo_like_picture(width, height).convertToFormat(format);
}

QByteArray encode(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Has to be set before write(). Formats without progressive scans ignore it, and callers here
    // ask for it with JPEG only.
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// Verdicts are compared as text so that a failed check prints words instead of a bare enum value.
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
    // Reached only by a value outside the enum's three cases. It matches no expected text, so the
    // check fails.
    return "?";
}

class CoverAcceptance : public ::testing::Test {
protected:
    // The file stays in folder_ under the given name, where tests pick it up again for FFmpeg.
    // EXPECT is used because ASSERT cannot return from a function that has a result.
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
    // Starts as true so that the empty result of a timed-out run never passes for a clean decode.
    bool complained = true;
};

FfmpegDecode ffmpeg_decode(const QString& path)
{
    QProcess ffmpeg;
    ffmpeg.start(system_ffmpeg(), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                   QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
                                   QStringLiteral("md5"), QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(60000))
        return {};
    // FFmpeg can exit with 0 although it met errors while decoding. At "-v error" it prints
    // nothing but errors, so text on standard error counts as a complaint too.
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
        ASSERT_TRUE(write_bytes(original, oddity.original));
        const FfmpegDecode clean = ffmpeg_decode(original);
        // Without this, two failed decodes could agree on an empty checksum and look like equal
        // pixels.
        ASSERT_FALSE(clean.complained);
        EXPECT_EQ(ffmpeg_decode(folder_.file(QString::fromLatin1(oddity.name))).frame_md5, clean.frame_md5);
    }
}

TEST_F(CoverAcceptance, DamageIsWhatFfmpegReportsToo)
{
    for (const DamagedPicture& picture : damaged_pictures()) {
        // The size limit is the engine's own, so FFmpeg need not complain about such a picture.
        // The next test covers these without FFmpeg.
        if (is_refused_for_size(picture))
            continue;
        SCOPED_TRACE(picture.name);
        EXPECT_STREQ(verdict_on(picture.name, picture.bytes), "damaged");
        EXPECT_TRUE(ffmpeg_decode(folder_.file(QString::fromLatin1(picture.name))).complained);
    }
}

TEST_F(CoverAcceptance, EveryKindOfDamageIsFound)
{
    for (const DamagedPicture& picture : damaged_pictures())
        EXPECT_STREQ(verdict_on(picture.name, picture.bytes), "damaged") << picture.name;
}

TEST_F(CoverAcceptance, IntactPicturesOfEveryKindPass)
{
    // Neither side is a multiple of 8 (97 = 12 * 8 + 1, 61 = 7 * 8 + 5), so the JPEGs also have
    // partly filled blocks at their edges.
    const QImage rgb = gradient(97, 61, QImage::Format_RGB32);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* verdict;
    };
    // The content decides and not the file name: a GIF named .jpg is still no JPEG. Its length of
    // 10 is given because the bytes contain zeros, and the text constructor would stop after 7. A
    // picture over the size limit has no verdict of its own and counts as damaged.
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
    // The last value is how many bytes may be missing from the end without harm. For a JPEG of
    // 1000 bytes, cuts to 998 and 999 are clean and shorter ones damaged; for a PNG, every cut is
    // damaged.
    for (const auto& [name, whole, data_end] :
         {std::tuple{"cut.jpg", encode(rgb, "JPEG"), 2},
          std::tuple{"cut-progressive.jpg", encode(rgb, "JPEG", true), 2},
          std::tuple{"cut.png", encode(rgb, "PNG"), 0}}) {
        // The whole file must pass first, or "damaged" for its parts would say nothing about the
        // cut.
        ASSERT_STREQ(verdict_on(name, whole), "clean") << name;
        // From the signature on; shorter files carry no signature at all. A JPEG's data ends
        // before its two-byte end marker, a PNG's with its end chunk.
        for (qsizetype length = 8; length < whole.size(); ++length)
            ASSERT_STREQ(verdict_on(name, whole.left(length)),
                         length >= whole.size() - data_end ? "clean" : "damaged")
                << name << " cut at " << length;
    }
}
