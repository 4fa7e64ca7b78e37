#include "engine/pictures/picture_check.h"

#include "engine/pictures/jpeg_errors.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace converter {
namespace {

constexpr unsigned char PNG_SIGNATURE[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
constexpr unsigned char JPEG_SIGNATURE[] = {0xff, 0xd8, 0xff};

const std::array<quint32, 256>& crc_table()
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

quint32 crc32_update(quint32 crc, const unsigned char* data, qint64 size)
{
    const std::array<quint32, 256>& table = crc_table();
    quint32 c = crc ^ 0xffffffffu;
    for (qint64 i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
    return c ^ 0xffffffffu;
}

quint32 read_be32(const unsigned char* p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint32 read_be16(const unsigned char* p)
{
    return (quint32(p[0]) << 8) | quint32(p[1]);
}

bool sane_size(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width * height <= MAX_PICTURE_PIXELS;
}

// A chunk whose type begins with a capital letter; a decoder cannot do without it.
bool is_critical(const unsigned char* type)
{
    return (type[0] & 0x20) == 0;
}

bool read_exactly(QIODevice& device, unsigned char* bytes, qint64 count)
{
    return device.read(reinterpret_cast<char*>(bytes), count) == count;
}

// Reads the chunk's data of `length` bytes in pieces and returns the checksum of the type and
// the data; keeps the first `keep` bytes. False when the data ends early.
bool read_chunk_data(QIODevice& device, const unsigned char* type, qint64 length, quint32& crc,
                     unsigned char* kept, qint64 keep)
{
    constexpr qint64 PIECE = 64 * 1024;
    std::vector<unsigned char> piece(size_t(std::min(length, PIECE)));
    crc = crc32_update(0, type, 4);
    for (qint64 done = 0; done < length;) {
        const qint64 count = std::min(length - done, PIECE);
        if (!read_exactly(device, piece.data(), count))
            return false;
        crc = crc32_update(crc, piece.data(), count);
        if (done < keep)
            std::memcpy(kept + done, piece.data(), size_t(std::min(keep - done, count)));
        done += count;
    }
    return true;
}

// Skips `count` bytes; false when fewer are left.
bool skip_exactly(QIODevice& device, qint64 count)
{
    if (!device.isSequential()) {
        if (device.size() - device.pos() < count)
            return false;
        return device.seek(device.pos() + count);
    }
    return device.skip(count) == count;
}

// Chunk by chunk from IHDR to IEND, reading the device from just after the signature; every chunk
// must be complete, and every critical one must match its checksum. Ancillary chunks with a wrong
// checksum are dropped by decoders, as libpng does by default, and what follows IEND is never read.
bool is_intact_png(QIODevice& device)
{
    bool first = true;
    bool has_image_data = false;
    unsigned char head[8];
    while (read_exactly(device, head, 8)) {
        const qint64 length = read_be32(head);
        const unsigned char* type = head + 4;
        if (length > 0x7fffffff)
            return false;
        unsigned char header[13] = {};
        if (is_critical(type)) {
            quint32 crc = 0;
            unsigned char stored[4];
            if (!read_chunk_data(device, type, length, crc, header, first ? 13 : 0) ||
                !read_exactly(device, stored, 4) || read_be32(stored) != crc)
                return false;
        } else if (!skip_exactly(device, length + 4)) {
            return false;
        }
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13)
                return false;
            if (!sane_size(read_be32(header), read_be32(header + 4)))
                return false;
            first = false;
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            has_image_data = true;
        } else if (std::memcmp(type, "IEND", 4) == 0) {
            return has_image_data;
        }
    }
    return false;
}

bool is_frame_header(unsigned char marker)
{
    // SOF0..SOF15 without DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
}

bool is_progressive_frame(unsigned char marker)
{
    return marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
}

// Which coefficients of which components the scans so far have brought to full precision.
// A file without its end marker is complete only when they cover the whole picture.
class ScanCoverage {
public:
    // The frame header's segment, its length field included.
    bool read_frame(unsigned char marker, const unsigned char* segment, qint64 length)
    {
        progressive_ = is_progressive_frame(marker);
        const int count = segment[7];
        if (count == 0 || length < 8 + 3 * qint64(count))
            return false;
        components_.clear();
        for (int i = 0; i < count; ++i)
            components_.push_back({segment[8 + 3 * i], 0});
        return true;
    }

    // The scan header's contents, after its length field.
    bool read_scan(const unsigned char* segment, qint64 length)
    {
        const int count = segment[0];
        if (length < 4 + 2 * qint64(count))
            return false;
        const unsigned char* tail = segment + 1 + 2 * count;
        const int first = tail[0];
        const int last = std::min<int>(tail[1], 63);
        const int low_bit = tail[2] & 0x0f;
        for (int i = 0; i < count; ++i) {
            for (Component& component : components_) {
                if (component.id != segment[1 + 2 * i])
                    continue;
                if (!progressive_)
                    component.full_precision = ~quint64(0);
                else if (low_bit == 0)
                    for (int k = first; k <= last; ++k)
                        component.full_precision |= quint64(1) << k;
            }
        }
        return true;
    }

    bool is_complete() const
    {
        return !components_.empty() &&
               std::all_of(components_.begin(), components_.end(),
                           [](const Component& c) { return c.full_precision == ~quint64(0); });
    }

private:
    struct Component {
        int id;
        quint64 full_precision;
    };
    bool progressive_ = false;
    std::vector<Component> components_;
};

enum class JpegStructure { Intact, Broken, EndsInLastScan };

// Segment by segment from SOI to EOI, skipping through the entropy-coded data of every scan.
// A file that ends inside the entropy-coded data of a scan may have lost only its end marker;
// whether its data is complete, only a decoder can tell.
JpegStructure jpeg_structure(const unsigned char* data, qint64 size)
{
    qint64 pos = 2;
    bool has_frame = false;
    bool has_scan = false;
    ScanCoverage coverage;
    while (pos < size) {
        // Decoders skip stray bytes between segments (some writers pad with them); so do we.
        if (data[pos] != 0xff) {
            ++pos;
            continue;
        }
        while (pos < size && data[pos] == 0xff)
            ++pos;
        if (pos >= size)
            return JpegStructure::Broken;
        const unsigned char marker = data[pos++];
        if (marker == 0xd9)
            return has_frame && has_scan ? JpegStructure::Intact : JpegStructure::Broken;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue;
        if (marker == 0x00 || marker == 0xd8 || size - pos < 2)
            return JpegStructure::Broken;
        const qint64 length = read_be16(data + pos);
        if (length < 2 || size - pos < length)
            return JpegStructure::Broken;
        if (is_frame_header(marker)) {
            if (length < 8 || !sane_size(read_be16(data + pos + 5), read_be16(data + pos + 3)) ||
                !coverage.read_frame(marker, data + pos, length))
                return JpegStructure::Broken;
            has_frame = true;
        }
        if (marker == 0xda && (!has_frame || !coverage.read_scan(data + pos + 2, length - 2)))
            return JpegStructure::Broken;
        pos += length;
        if (marker != 0xda)
            continue;
        has_scan = true;
        // Entropy-coded data ends at the first marker that is neither a stuffed zero nor a restart.
        while (true) {
            const void* found = std::memchr(data + pos, 0xff, static_cast<size_t>(size - pos));
            pos = found ? static_cast<const unsigned char*>(found) - data : size;
            if (pos + 1 >= size)
                return coverage.is_complete() ? JpegStructure::EndsInLastScan : JpegStructure::Broken;
            const unsigned char next = data[pos + 1];
            if (next == 0x00 || next == 0xff || (next >= 0xd0 && next <= 0xd7)) {
                pos += next == 0xff ? 1 : 2;
                continue;
            }
            break;
        }
    }
    return JpegStructure::Broken;
}

bool is_intact_jpeg(const unsigned char* data, qint64 size, bool decode_unended)
{
    switch (jpeg_structure(data, size)) {
    case JpegStructure::Intact:
        return true;
    case JpegStructure::EndsInLastScan:
        return !decode_unended ||
               decode_whole_jpeg(data, static_cast<unsigned long>(size)) != JpegDecoding::Damaged;
    case JpegStructure::Broken:
        break;
    }
    return false;
}

bool is_intact_data(const char* data, qint64 size, bool decode_unended_jpeg)
{
    if (!data || size <= 0)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    switch (
        sniff_picture_format(QByteArray::fromRawData(data, static_cast<qsizetype>(qMin<qint64>(size, 8))))) {
    case PictureFormat::Png: {
        QBuffer buffer;
        buffer.setData(QByteArray::fromRawData(data, static_cast<qsizetype>(size)));
        return buffer.open(QIODevice::ReadOnly) && buffer.seek(sizeof(PNG_SIGNATURE)) && is_intact_png(buffer);
    }
    case PictureFormat::Jpeg:
        return is_intact_jpeg(bytes, size, decode_unended_jpeg);
    case PictureFormat::Unknown:
        break;
    }
    return false;
}

} // namespace

PictureFormat sniff_picture_format(const QByteArray& leading_bytes)
{
    const auto starts_with = [&](const unsigned char* signature, size_t length) {
        return leading_bytes.size() >= qsizetype(length) &&
               std::memcmp(leading_bytes.constData(), signature, length) == 0;
    };
    if (starts_with(PNG_SIGNATURE, sizeof(PNG_SIGNATURE)))
        return PictureFormat::Png;
    if (starts_with(JPEG_SIGNATURE, sizeof(JPEG_SIGNATURE)))
        return PictureFormat::Jpeg;
    return PictureFormat::Unknown;
}

bool is_intact_picture_data(const char* data, qint64 size)
{
    return is_intact_data(data, size, true);
}

bool has_intact_structure(const char* data, qint64 size)
{
    return is_intact_data(data, size, false);
}

bool is_intact_png_file(QIODevice& device)
{
    unsigned char signature[sizeof(PNG_SIGNATURE)];
    return read_exactly(device, signature, sizeof(signature)) &&
           std::memcmp(signature, PNG_SIGNATURE, sizeof(signature)) == 0 && is_intact_png(device);
}

} // namespace converter
