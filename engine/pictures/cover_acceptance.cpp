#include "engine/pictures/cover_acceptance.h"

#include "engine/pictures/jpeg_errors.h"
#include "engine/pictures/picture_check.h"
#include "engine/pictures/picture_loading.h"

#include <QFile>

#include <memory>
#include <vector>

#include <spng.h>

namespace converter {
namespace {

bool png_decodes_cleanly(const unsigned char* data, size_t size)
{
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0), spng_ctx_free);
    spng_ctx* png = context.get();
    if (!png)
        return false;
    // A wrong checksum is damage in a critical chunk only; an ancillary chunk with one is
    // dropped, as libpng drops it.
    spng_set_crc_action(png, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_set_chunk_limits(png, PNG_CHUNK_LIMIT, PNG_CHUNK_LIMIT);
    spng_set_image_limits(png, MAX_PICTURE_SIDE, MAX_PICTURE_SIDE);
    if (spng_set_png_buffer(png, data, size) != 0)
        return false;
    spng_ihdr header{};
    if (spng_get_ihdr(png, &header) != 0 || !within_picture_limits(header.width, header.height))
        return false;
    size_t image_bytes = 0;
    if (spng_decoded_image_size(png, SPNG_FMT_PNG, &image_bytes) != 0 ||
        spng_decode_image(png, nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE) != 0)
        return false;
    std::vector<unsigned char> row(image_bytes / header.height);
    int status = 0;
    do {
        status = spng_decode_row(png, row.data(), row.size());
    } while (status == 0);
    return status == SPNG_EOI;
}

} // namespace

DecodeVerdict full_decode_verdict(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DecodeVerdict::Damaged;
    const PictureFormat format = sniff_picture_format(file.peek(8));
    if (format == PictureFormat::Unknown)
        return DecodeVerdict::NotJpegOrPng;
    // Mapped rather than read, so that a large file costs no memory of its own.
    const qint64 size = file.size();
    const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    if (!mapped)
        return DecodeVerdict::Damaged;
    // The structure walk also sees what the decoders stop short of: a PNG's chunks after its
    // image data (its end chunk among them). The JPEG decode below also settles a JPEG that
    // lost its end marker, so the walk leaves that to it.
    const bool clean =
        has_intact_structure(reinterpret_cast<const char*>(mapped), size) &&
        (format == PictureFormat::Jpeg ? jpeg_decodes_to_last_row(mapped, static_cast<unsigned long>(size))
                                       : png_decodes_cleanly(mapped, static_cast<size_t>(size)));
    file.unmap(const_cast<uchar*>(mapped));
    return clean ? DecodeVerdict::Clean : DecodeVerdict::Damaged;
}

} // namespace converter
