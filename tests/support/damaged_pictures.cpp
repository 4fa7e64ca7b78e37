#include "support/damaged_pictures.h"
#include "support/fixtures.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QtEndian>

#include <zlib.h>

namespace testing_support {
namespace {

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (24 - 8 * i)) & 0xff);
    return bytes;
}

quint32 chunk_crc(const QByteArray& type_and_data)
{
    return quint32(
        crc32(0, reinterpret_cast<const Bytef*>(type_and_data.constData()), uInt(type_and_data.size())));
}

QByteArray png_chunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type) + data;
    return be32(quint32(data.size())) + body + be32(chunk_crc(body));
}

QByteArray png_file(quint32 width, quint32 height, const QByteArray& zlib_stream)
{
    const QByteArray header = be32(width) + be32(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + png_chunk("IHDR", header) + png_chunk("IDAT", zlib_stream) +
           png_chunk("IEND", {});
}

// The PNG with 64 bytes in the middle of its first IDAT chunk overwritten; with fix_checksum the
// chunk's CRC is made to match again, so only the compressed data itself is wrong.
QByteArray with_corrupt_image_data(QByteArray png, bool fix_checksum)
{
    const qsizetype type_at = png.indexOf("IDAT");
    const qsizetype length = qsizetype(qFromBigEndian<quint32>(png.constData() + type_at - 4));
    const qsizetype middle = type_at + 4 + length / 2;
    for (qsizetype i = middle; i < middle + 64; ++i)
        png[i] = char(png[i] ^ 0x55);
    if (fix_checksum)
        png.replace(type_at + 4 + length, 4, be32(chunk_crc(png.mid(type_at, length + 4))));
    return png;
}

// The JPEG with a tenth of its bytes, in the middle of the entropy-coded data, set to ones (each
// 0xFF followed by the stuffed zero): no Huffman code is all ones.
QByteArray with_ones_in_the_middle(QByteArray jpeg)
{
    const qsizetype pairs = jpeg.size() / 20;
    jpeg.replace(jpeg.size() / 2, 2 * pairs, QByteArray("\xff\x00", 2).repeated(pairs));
    return jpeg;
}

// The JPEG with one byte in its entropy-coded data changed, where the change makes a block place
// a coefficient beyond the 64th: libjpeg reads past it and leaves bytes over at the end.
QByteArray with_broken_block(QByteArray jpeg)
{
    const qsizetype at = jpeg.size() / 2 + 2 * 97;
    jpeg[at] = char(jpeg[at] ^ 0x5a);
    return jpeg;
}

QByteArray jpeg_with_jfif_version(QByteArray jpeg, char major, char minor)
{
    const qsizetype at = jpeg.indexOf(QByteArray("JFIF\0", 5));
    jpeg[at + 5] = major;
    jpeg[at + 6] = minor;
    return jpeg;
}

// Bytes inserted right before the first occurrence of the marker.
QByteArray with_bytes_before(const QByteArray& jpeg, const char* marker, const QByteArray& bytes)
{
    const qsizetype at = jpeg.indexOf(marker);
    return jpeg.left(at) + bytes + jpeg.mid(at);
}

// A PNG chunk inserted after the header chunk.
QByteArray with_chunk_after_header(const QByteArray& png, const QByteArray& chunk)
{
    constexpr qsizetype AFTER_IHDR = 8 + 12 + 13;
    return png.left(AFTER_IHDR) + chunk + png.mid(AFTER_IHDR);
}

QByteArray with_wrong_checksum(QByteArray chunk)
{
    chunk[chunk.size() - 1] = char(chunk[chunk.size() - 1] ^ 0x01);
    return chunk;
}

} // namespace

QByteArray with_unused_overfull_huffman_table(const QByteArray& jpeg)
{
    QByteArray table(1, char(0x13)); // AC table 3
    table += char(255);
    table += QByteArray(15, '\0');
    for (int value = 0; value < 255; ++value)
        table += char(value);
    const int length = int(table.size()) + 2;
    const QByteArray segment = QByteArray("\xff\xc4", 2) + char(length >> 8) + char(length & 0xff) + table;
    const qsizetype scan = jpeg.indexOf("\xff\xda");
    const QByteArray with_table = jpeg.left(scan) + segment + jpeg.mid(scan);
    return with_table.left(with_table.size() - 2) + QByteArray("\x00\x11\x22\x33", 4) +
           with_table.right(2);
}

QByteArray one_colour_png(int width, int height)
{
    // Each row is compressed on its own (a full flush empties the compressor's history), so the
    // compressed row can simply be repeated; the checksum of the whole is combined from the row's.
    const QByteArray row = QByteArray(1, '\0') + QByteArray(width * 3, char(0x7f)); // filter byte 0
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    QByteArray out(int(deflateBound(&stream, uLong(row.size())) + 64), '\0');
    const auto run = [&](const QByteArray& input, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        stream.avail_in = uInt(input.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = uInt(out.size());
        deflate(&stream, flush);
        return out.left(out.size() - qsizetype(stream.avail_out));
    };
    const QByteArray first = run(row, Z_FULL_FLUSH); // the 2-byte zlib header, then the row
    const QByteArray ending = run({}, Z_FINISH);     // the final empty block, then one row's checksum
    deflateEnd(&stream);

    const QByteArray compressed_row = first.mid(2);
    const uLong row_adler = adler32(1, reinterpret_cast<const Bytef*>(row.constData()), uInt(row.size()));
    uLong total_adler = row_adler;
    QByteArray zlib_stream = first.left(2);
    zlib_stream.reserve(2 + compressed_row.size() * height + ending.size());
    for (int y = 0; y < height; ++y) {
        zlib_stream += compressed_row;
        if (y > 0)
            total_adler = adler32_combine(total_adler, row_adler, z_off_t(row.size()));
    }
    zlib_stream += ending.left(ending.size() - 4) + be32(quint32(total_adler));
    return png_file(quint32(width), quint32(height), zlib_stream);
}

QByteArray png_claiming(quint32 width, quint32 height)
{
    return png_file(width, height, QByteArray::fromHex("789c636000000000010001"));
}

QByteArray with_exif_orientation(const QByteArray& jpeg, int orientation)
{
    // A big-endian TIFF structure with one IFD entry: tag 0x0112 (orientation), type SHORT, count 1.
    const QByteArray tiff = QByteArray("MM\x00\x2a", 4) + be32(8) +
                            QByteArray("\x00\x01\x01\x12\x00\x03", 6) + be32(1) + QByteArray(1, '\0') +
                            QByteArray(1, char(orientation)) + QByteArray(2, '\0') + be32(0);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    const QByteArray segment = QByteArray("\xff\xe1", 2) + QByteArray(1, char(length >> 8)) +
                               QByteArray(1, char(length & 0xff)) + payload;
    return jpeg.left(2) + segment + jpeg.mid(2);
}

std::vector<DamagedPicture> damaged_pictures()
{
    const QByteArray jpeg = encoded_picture(noise_picture(200, 150, 11), "JPEG", 90);
    const QByteArray png = encoded_picture(noise_picture(200, 150, 11), "PNG");
    return {
        {"truncated.png", png.left(png.size() / 2)},
        {"corrupt-image-data.png", with_corrupt_image_data(png, false)},
        {"corrupt-compressed-data.png", with_corrupt_image_data(png, true)},
        {"truncated.jpg", jpeg.left(jpeg.size() * 2 / 3)},
        {"corrupt-middle.jpg", with_ones_in_the_middle(jpeg)},
        {"broken-block.jpg", with_broken_block(jpeg)},
        {"unused-overfull-huffman-table.jpg", with_unused_overfull_huffman_table(jpeg)},
        {"header-claims-100000.png", png_claiming(100000, 100000)},
        {"bomb-20000.png", one_colour_png(20000, 20000)},
        {"large-16000.png", one_colour_png(16000, 16000)},
    };
}

bool is_refused_for_size(const DamagedPicture& picture)
{
    const QByteArray name(picture.name);
    return name.startsWith("header-claims") || name.startsWith("bomb") || name.startsWith("large");
}

std::vector<PictureOddity> harmless_picture_oddities()
{
    const QImage noise = noise_picture(200, 150, 11);
    const QByteArray jpeg = encoded_picture(noise, "JPEG", 90);
    const QByteArray progressive = [&] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "JPEG");
        writer.setQuality(90);
        writer.setProgressiveScanWrite(true);
        writer.write(noise);
        return bytes;
    }();
    const QByteArray png = encoded_picture(noise, "PNG");
    const QByteArray text_chunk = png_chunk("tEXt", QByteArray("Comment\0made by a scanner", 25));
    return {
        {"jfif-version-2.01.jpg", jpeg_with_jfif_version(jpeg, 2, 1), jpeg},
        {"stray-bytes-before-end-marker.jpg", with_bytes_before(jpeg, "\xff\xd9", QByteArray(10, '\0')),
         jpeg},
        {"stray-bytes-before-scan.jpg", with_bytes_before(jpeg, "\xff\xda", QByteArray("padding!", 8)), jpeg},
        {"no-end-marker.jpg", jpeg.left(jpeg.size() - 2), jpeg},
        {"progressive-no-end-marker.jpg", progressive.left(progressive.size() - 2), progressive},
        {"data-after-end.jpg", jpeg + QByteArray("trailing data of an editor\n").repeated(4), jpeg},
        {"text-chunk-with-wrong-checksum.png", with_chunk_after_header(png, with_wrong_checksum(text_chunk)),
         png},
        {"unknown-ancillary-chunk.png", with_chunk_after_header(png, png_chunk("prVt", QByteArray(40, 'x'))),
         png},
        {"zeros-after-end.png", png + QByteArray(100, '\0'), png},
    };
}

} // namespace testing_support
