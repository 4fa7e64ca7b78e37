#include "engine/cover_acceptance.h"

#include "engine/picture_check.h"
#include "engine/picture_loading.h"
#include "engine/strict_jpeg_errors.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <spng.h>

namespace converter {
namespace {

bool jpeg_decodes_cleanly(const unsigned char* data, unsigned long size)
{
    jpeg_decompress_struct info{};
    StrictJpegErrors errors{};
    use_strict_errors(info, errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    if (!within_picture_limits(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Every byte of entropy-coded data is still decoded, and that is where damage shows;
    // scaling to an eighth only cuts the inverse transform down to one coefficient per block.
    info.scale_num = 1;
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, row, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool png_decodes_cleanly(const unsigned char* data, size_t size)
{
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0), spng_ctx_free);
    spng_ctx* png = context.get();
    if (!png)
        return false;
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
    // image data (its end chunk among them).
    const bool clean =
        is_intact_picture_data(reinterpret_cast<const char*>(mapped), size) &&
        (format == PictureFormat::Jpeg ? jpeg_decodes_cleanly(mapped, static_cast<unsigned long>(size))
                                       : png_decodes_cleanly(mapped, static_cast<size_t>(size)));
    file.unmap(const_cast<uchar*>(mapped));
    return clean ? DecodeVerdict::Clean : DecodeVerdict::Damaged;
}

} // namespace converter
