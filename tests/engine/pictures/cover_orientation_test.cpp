// The preview shows the cover the way the video shows it: turned upright by its EXIF
// orientation, as FFmpeg turns it. Both are made for real and compared.
#include "engine/encoding/encoding_run.h"
#include "engine/frame/preview_still.h"
#include "engine/work_area.h"
#include "support/damaged_pictures.h"
#include "support/fixtures.h"

#include <QBuffer>
#include <QPainter>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace converter;
using namespace testing_support;

namespace {

// 400 x 200 as stored: red top left, blue top right, green bottom half. Every one of the eight
// orientations gives a different picture.
QByteArray asymmetric_jpeg()
{
    QImage image(400, 200, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 200, 100, QColor(220, 30, 30));
    painter.fillRect(200, 0, 200, 100, QColor(30, 30, 220));
    painter.fillRect(0, 100, 400, 100, QColor(30, 200, 30));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

// One of black, red, blue, green, or nothing where a pixel is none of them clearly (an edge).
std::optional<char> colour_class(QRgb pixel)
{
    const struct {
        char name;
        QRgb colour;
    } classes[] = {
        {'k', qRgb(0, 0, 0)}, {'r', qRgb(220, 30, 30)}, {'b', qRgb(30, 30, 220)}, {'g', qRgb(30, 200, 30)}};
    for (const auto& c : classes) {
        if (std::abs(qRed(pixel) - qRed(c.colour)) < 50 && std::abs(qGreen(pixel) - qGreen(c.colour)) < 50 &&
            std::abs(qBlue(pixel) - qBlue(c.colour)) < 50)
            return c.name;
    }
    return std::nullopt;
}

// The first frame of the video, decoded by the system's FFmpeg.
QImage first_frame(const QString& video, const QString& png)
{
    QProcess ffmpeg;
    ffmpeg.start(system_ffmpeg(),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                  video, QStringLiteral("-frames:v"), QStringLiteral("1"), png});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return {};
    return QImage(png).convertToFormat(QImage::Format_RGB32);
}

// Bounding box of the cover in the SD frame's left panel (360 x 480): all that is not black.
QRect cover_area(const QImage& frame)
{
    QRect area;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 360; ++x) {
            if (qGray(frame.pixel(x, y)) > 40)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

} // namespace

TEST(CoverOrientation, PreviewShowsTheVideosFrame)
{
    TempFolder folder;
    const QString mp3 = folder.file(QStringLiteral("song.mp3"));
    ASSERT_TRUE(copy_sample_mp3(mp3));
    struct Case {
        int orientation;
        bool portrait; // how the cover stands in the video
    };
    for (const Case& c : {Case{1, false}, Case{6, true}, Case{8, true}}) {
        SCOPED_TRACE(c.orientation);
        const QString cover = folder.file(QStringLiteral("cover%1.jpg").arg(c.orientation));
        ASSERT_TRUE(write_bytes(cover, with_exif_orientation(asymmetric_jpeg(), c.orientation)));

        const QImage preview = QImage(create_preview_image(mp3, cover, QStringLiteral("SD")))
                                   .convertToFormat(QImage::Format_RGB32);
        const QString video = folder.file(QStringLiteral("song%1_SD.mp4").arg(c.orientation));
        convert(mp3, cover, video, QStringLiteral("SD"));
        const QImage frame =
            first_frame(video, folder.file(QStringLiteral("frame%1.png").arg(c.orientation)));
        ASSERT_EQ(preview.size(), QSize(720, 480));
        ASSERT_EQ(frame.size(), QSize(720, 480));

        const QRect preview_area = cover_area(preview);
        const QRect video_area = cover_area(frame);
        EXPECT_EQ(preview_area.height() > preview_area.width(), c.portrait);
        EXPECT_EQ(video_area.height() > video_area.width(), c.portrait);
        EXPECT_NEAR(preview_area.left(), video_area.left(), 3);
        EXPECT_NEAR(preview_area.top(), video_area.top(), 3);
        EXPECT_NEAR(preview_area.right(), video_area.right(), 3);
        EXPECT_NEAR(preview_area.bottom(), video_area.bottom(), 3);

        // Colour by colour over a grid of the left panel, wherever both are clearly one colour.
        int compared = 0;
        for (int y = 4; y < 480; y += 12) {
            for (int x = 4; x < 360; x += 12) {
                const std::optional<char> seen = colour_class(preview.pixel(x, y));
                const std::optional<char> encoded = colour_class(frame.pixel(x, y));
                if (!seen || !encoded)
                    continue;
                ++compared;
                EXPECT_EQ(*seen, *encoded) << "at " << x << ", " << y;
            }
        }
        EXPECT_GT(compared, 900);
    }
    cleanup_temp_files();
    reset_temp_directory();
}
