/*
 * Writes pictures as PNG files and reads them back with Qt and with FFmpeg, comparing the pixels
 * with the RGB form of the source. Both compression modes go through the same pictures, each
 * written over the last at one path. A second test drives the row-by-row writer directly and
 * checks that it refuses an unwritable path and an incomplete picture.
 */
#include "engine/errors.h"
#include "engine/pictures/png_writer.h"
#include "support/fixtures.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace converter;
using testing_support::TempFolder;

namespace {

// FFmpeg's reading of a PNG as raw RGB bytes, row after row.
QByteArray ffmpeg_rgb(const QString& png)
{
    QProcess ffmpeg;
    ffmpeg.start(testing_support::system_ffmpeg(),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), png,
                  QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("rgb24"), QStringLiteral("-")});
    // The empty result cannot pass for a picture, because the expected bytes are never empty here.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return ffmpeg.readAllStandardOutput();
}

QByteArray packed_rgb(const QImage& rgb)
{
    QByteArray bytes;
    // QImage pads its scan lines to a multiple of four bytes, so rows are copied one by one
    // without the padding: at width 333, 999 bytes of pixels lie in a line of 1000.
    for (int y = 0; y < rgb.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(rgb.width()) * 3);
    return bytes;
}

} // namespace

// Qt (the preview dialog) and FFmpeg (the encoding run) are the two readers of these files.
TEST(PngWriter, QtAndFfmpegReadBackEveryPixel)
{
    TempFolder folder;
    const QImage photo = testing_support::photo_like_picture(333, 97);
    QImage black(1920, 1080, QImage::Format_RGB888);
    black.fill(Qt::black);
    // One pixel that is not black, at the very end of a long run of equal bytes, shows whether the
    // end of the run is written correctly.
    black.setPixel(1919, 1079, qRgb(1, 2, 3));
    const struct {
        const char* name;
        QImage picture;
    } cases[] = {
        {"photo with an odd width", photo.convertToFormat(QImage::Format_RGB888)},
        {"photo with alpha", photo.convertToFormat(QImage::Format_ARGB32)},
        {"one pixel", photo.copy(5, 5, 1, 1).convertToFormat(QImage::Format_RGB888)},
        {"black frame", black},
    };
    for (const PngDeflate deflate : {PngDeflate::RunsOnly, PngDeflate::Stored}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (deflate == PngDeflate::Stored ? ", stored" : ", runs only"));
            const QString path = folder.file(QStringLiteral("written.png"));
            write_png(c.picture, path, deflate);
            // The file carries no alpha even for the ARGB32 picture, so the expectation is the
            // source with its alpha dropped.
            const QImage expected = c.picture.convertToFormat(QImage::Format_RGB888);
            const QImage read(path);
            EXPECT_FALSE(read.hasAlphaChannel());
            EXPECT_EQ(read.convertToFormat(QImage::Format_RGB888), expected);
            EXPECT_EQ(ffmpeg_rgb(path), packed_rgb(expected));
        }
    }
}

TEST(PngWriter, UnfinishedOrUnwritableFilesFail)
{
    TempFolder folder;
    EXPECT_THROW(PngWriter(folder.file(QStringLiteral("missing/x.png")), 4, 4), FileSystemError);

    const QString path = folder.file(QStringLiteral("short.png"));
    {
        // The writer must be destroyed before the check on the file below, which is what this
        // block is for. One row of two is written, 2 pixels of 3 bytes, and finish refuses.
        PngWriter writer(path, 2, 2);
        const uchar row[6] = {};
        writer.write_row(row);
        EXPECT_THROW(writer.finish(), ImageError);
    }
    // A file that never got all its rows is not left behind for a reader to trip over.
    EXPECT_FALSE(QFile::exists(path));
}
