/*
 * Decodes a picture file into a QImage and refuses oversized ones with ImageError. load_picture
 * looks at the first three bytes: a JPEG is read into memory, checked and decoded from there,
 * anything else is decoded straight from the open file. Both paths end in decode, which applies
 * the size limits.
 */
#include "engine/pictures/picture_loading.h"

#include "engine/errors.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace converter {
namespace {

// Decoding may need up to eight bytes per pixel (16-bit PNG with alpha).
constexpr int ALLOCATION_LIMIT_MB = int(MAX_PICTURE_PIXELS * 8 / (1024 * 1024)) + 64;

bool too_large(const QSize& size)
{
    // Widened before multiplying, as int could overflow. 65535 x 1024 passes, 65535 x 1025 has too
    // many pixels, and 65536 x 1 fails on its side alone.
    return qint64(size.width()) * size.height() > MAX_PICTURE_PIXELS || size.width() > MAX_PICTURE_SIDE ||
           size.height() > MAX_PICTURE_SIDE;
}

bool is_jpeg_start(const QByteArray& head)
{
    return head.size() >= 3 && static_cast<uchar>(head[0]) == 0xFF && static_cast<uchar>(head[1]) == 0xD8 &&
           static_cast<uchar>(head[2]) == 0xFF;
}

QString describe(const QString& path, const QString& problem)
{
    // One arg call fills both places, so a "%1" inside the path is not substituted again.
    return QStringLiteral("%1: '%2'").arg(problem, path);
}

QImage decode(QIODevice* device, const QString& path)
{
    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(ALLOCATION_LIMIT_MB);
    const QSize size = reader.size();
    if (size.isValid() && too_large(size)) {
        throw ImageError(describe(
            path, QStringLiteral("picture too large (%1 x %2 pixels)").arg(size.width()).arg(size.height())));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull())
        throw ImageError(
            describe(path, QStringLiteral("cannot decode picture (%1)").arg(reader.errorString())));
    // The header may have given no valid size, so the decoded picture is measured too.
    if (too_large(image.size()))
        throw ImageError(describe(path, QStringLiteral("picture too large")));
    return image;
}

} // namespace

QImage load_picture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImageError(describe(path, QStringLiteral("cannot open picture (%1)").arg(file.errorString())));
    // Peeking leaves the position at the start, so either path reads from the first byte.
    if (!is_jpeg_start(file.peek(3)))
        return decode(&file, path);

    // A JPEG is checked whole before decoding, so it is read into memory once.
    const QByteArray data = file.readAll();
    file.close();
    if (!is_intact_picture_data(data.constData(), data.size()))
        throw ImageError(describe(path, QStringLiteral("JPEG data is truncated")));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return decode(&buffer, path);
}

} // namespace converter
