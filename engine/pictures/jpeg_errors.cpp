#include "engine/pictures/jpeg_errors.h"

#include "engine/pictures/picture_loading.h"

#include <jerror.h>

namespace converter {
namespace {

// The errors that name a JPEG process or sample precision this libjpeg was built without.
bool means_unsupported(int message_code)
{
    switch (message_code) {
    case JERR_ARITH_NOTIMPL:
    case JERR_BAD_PRECISION:
    case JERR_NOT_COMPILED:
    case JERR_NOTIMPL:
    case JERR_SOF_UNSUPPORTED:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void stop_on_error(j_common_ptr info)
{
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    errors->unsupported = means_unsupported(info->err->msg_code);
    std::longjmp(errors->jump, 1);
}

// The warnings after which rows hold made-up pixels. "Premature end of JPEG file" alone is not
// among them: libjpeg also says it of a file whose end marker is missing after the last scan,
// while a file cut inside a scan also runs out of data there ("premature end of data segment").
// FFmpeg reads JPEGs cut in their last hundred bytes without a word, so these are not left to it.
bool means_damage(int message_code)
{
    switch (message_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
        return true;
    default:
        return false;
    }
}

// Level -1 is a warning; the others are trace messages and mean nothing here.
void stop_on_damage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (means_damage(info->err->msg_code))
        std::longjmp(errors->jump, 1);
    errors->warned = true;
}

void stay_silent(j_common_ptr)
{
}

} // namespace

void use_jpeg_errors(jpeg_decompress_struct& info, JpegErrors& errors)
{
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = stop_on_error;
    errors.manager.emit_message = stop_on_damage;
    errors.manager.output_message = stay_silent;
}

JpegDecoding decode_whole_jpeg(const unsigned char* data, unsigned long size)
{
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    use_jpeg_errors(info, errors);
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return errors.unsupported ? JpegDecoding::Doubtful : JpegDecoding::Damaged;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);
    if (!within_picture_limits(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return JpegDecoding::Damaged;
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
    // FFmpeg's JPEG decoder knows no arithmetic coding; whether it reads such a picture is its
    // own to say.
    const bool arithmetic = info.arith_code;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return errors.warned || arithmetic ? JpegDecoding::Doubtful : JpegDecoding::Clean;
}

} // namespace converter
