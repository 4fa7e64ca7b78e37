#include "engine/jpeg_errors.h"

#include "engine/jpeg_entropy_check.h"
#include "engine/picture_loading.h"

#include <jerror.h>

namespace converter {
namespace {

[[noreturn]] void stop_on_error(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

// The warnings after which rows hold guessed pixels. "Premature end of JPEG file" alone is not
// among them: libjpeg also says it of a file whose end marker is missing after the last scan,
// while a file cut inside a scan also runs out of data there ("premature end of data segment").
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
    if (info->err->msg_code == JWRN_EXTRANEOUS_DATA)
        errors->bytes_left_over = true;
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

bool bytes_left_over_are_harmless(const JpegErrors& errors, const unsigned char* data, unsigned long size)
{
    return !errors.bytes_left_over || sequential_scans_are_well_formed(data, qint64(size));
}

bool jpeg_decodes_to_last_row(const unsigned char* data, unsigned long size)
{
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    use_jpeg_errors(info, errors);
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
    return bytes_left_over_are_harmless(errors, data, size);
}

} // namespace converter
