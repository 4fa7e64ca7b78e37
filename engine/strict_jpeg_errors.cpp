#include "engine/strict_jpeg_errors.h"

namespace converter {
namespace {

[[noreturn]] void stop_on_error(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<StrictJpegErrors*>(info->err)->jump, 1);
}

// Level -1 is a warning; the others are trace messages and mean nothing here.
void stop_on_warning(j_common_ptr info, int level)
{
    if (level < 0)
        std::longjmp(reinterpret_cast<StrictJpegErrors*>(info->err)->jump, 1);
}

void stay_silent(j_common_ptr)
{
}

} // namespace

void use_strict_errors(jpeg_decompress_struct& info, StrictJpegErrors& errors)
{
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = stop_on_error;
    errors.manager.emit_message = stop_on_warning;
    errors.manager.output_message = stay_silent;
}

} // namespace converter
