/*
 * Loads a picture in two stages: the first three bytes decide whether the file is walked as a
 * JPEG, then one shared decoder turns the file or its in-memory copy into an image. The JPEG walk
 * hops from segment to segment by their lengths and scans byte by byte only through entropy-coded
 * data. Failures while loading leave as ImageError with the path in the message.
 */
#include "engine/picture_loading.h"

#include "engine/errors.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace converter {
namespace {

// Decoding may need up to eight bytes per pixel (16-bit PNG with alpha).
constexpr int ALLOCATION_LIMIT_MB = int(MAX_PICTURE_PIXELS * 8 / (1024 * 1024)) + 64;

// Widened to 64 bits before multiplying: 65535 x 65535 is about 4.29 billion, which would overflow
// an int.
bool too_large(const QSize& size)
{
    return qint64(size.width()) * size.height() > MAX_PICTURE_PIXELS || size.width() > MAX_PICTURE_SIDE ||
           size.height() > MAX_PICTURE_SIDE;
}

bool is_jpeg_start(const QByteArray& head)
{
    return head.size() >= 3 && static_cast<uchar>(head[0]) == 0xFF && static_cast<uchar>(head[1]) == 0xD8 &&
           static_cast<uchar>(head[2]) == 0xFF;
}

// Both markers are replaced in one pass, so a "%2" inside the problem text stays as it is.
QString describe(const QString& path, const QString& problem)
{
    return QStringLiteral("%1: '%2'").arg(problem, path);
}

QImage decode(QIODevice* device, const QString& path)
{
    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(false);
    // The limit is static in QImageReader and so holds for the whole process: 512 MB for the
    // pixels plus 64, 576 in all.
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
    // Catches formats whose size the reader could not tell before decoding.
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
    // Peeking leaves the position at the start, so the decoder still sees the whole file.
    if (!is_jpeg_start(file.peek(3)))
        return decode(&file, path);

    // A JPEG is checked whole before decoding, so it is read into memory once.
    const QByteArray data = file.readAll();
    file.close();
    if (!is_complete_jpeg(data))
        throw ImageError(describe(path, QStringLiteral("JPEG data is truncated")));
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return decode(&buffer, path);
}

bool is_complete_jpeg(const QByteArray& data)
{
    const auto byte = [&data](qsizetype i) { return static_cast<uchar>(data[i]); };
    const qsizetype size = data.size();
    if (size < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return false;
    qsizetype pos = 2;
    while (pos < size) {
        // Decoders skip stray bytes between segments; so do we.
        if (byte(pos) != 0xFF) {
            ++pos;
            continue;
        }
        while (pos < size && byte(pos) == 0xFF)
            ++pos;
        if (pos >= size)
            return false;
        const uchar marker = byte(pos++);
        if (marker == 0xD9)
            return true;
        // These markers stand alone, with no length field to skip.
        if (marker == 0x00 || marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (pos + 2 > size)
            return false;
        // The length is big-endian and counts its own two bytes: 0x00 0x10 moves pos on by 16.
        const qsizetype length = (qsizetype(byte(pos)) << 8) | byte(pos + 1);
        if (length < 2 || pos + length > size)
            return false;
        pos += length;
        if (marker != 0xDA)
            continue;
        // Entropy-coded data ends at the first marker other than a stuffed 0xFF00 or a restart.
        while (pos + 1 < size) {
            if (byte(pos) == 0xFF) {
                const uchar next = byte(pos + 1);
                if (next != 0x00 && next != 0xFF && !(next >= 0xD0 && next <= 0xD7))
                    break;
            }
            // One byte at a time, so that in 0xFF 0xFF 0xD9 the second 0xFF can still begin the
            // marker.
            ++pos;
        }
        if (pos + 1 >= size)
            return false;
    }
    return false;
}

} // namespace converter
