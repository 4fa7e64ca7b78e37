/*
 * Hands out a decoded picture's rows as 32-bit words: ImageRows steps through the scan lines and
 * passes each to convert_row, which copies RGB32 and ARGB32 and converts other formats through a
 * one-row QImage.
 */
#include "engine/pictures/picture_rows.h"

#include "engine/errors.h"

#include <cstring>
#include <utility>

namespace converter {

ImageRows::ImageRows(QImage image) : image_(std::move(image))
{
}

void ImageRows::read_row(QRgb* row)
{
    if (next_ >= image_.height())
        throw ImageError(QStringLiteral("picture has no row %1").arg(next_));
    convert_row(image_.constScanLine(next_++), image_.width(), image_.format(), image_.colorTable(), row);
}

void convert_row(const uchar* pixels, int width, QImage::Format format, const QList<QRgb>& colours, QRgb* row)
{
    const size_t bytes = size_t(width) * sizeof(QRgb);
    if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32) {
        std::memcpy(row, pixels, bytes);
        return;
    }
    // Rounded up to whole bytes: 10 pixels of 1 bit give 17 / 8 = 2.
    const qsizetype line_bytes = (qsizetype(width) * QImage::toPixelFormat(format).bitsPerPixel() + 7) / 8;
    // Wraps the caller's pixels without copying, so they must outlive the conversion.
    QImage line(pixels, width, 1, line_bytes, format);
    if (!colours.isEmpty())
        line.setColorTable(colours);
    const QImage converted = line.convertToFormat(QImage::Format_ARGB32);
    std::memcpy(row, converted.constScanLine(0), bytes);
}

} // namespace converter
