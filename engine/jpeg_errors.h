#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace converter {

// libjpeg's error manager for a decoder that never shows made-up pixels. An error, and a
// warning that means damaged picture data (corrupt entropy-coded data, a scan cut short, a
// lost restart marker), jump back to the setjmp on `jump` at once. Warnings that leave every
// row decoded are ignored, as every viewer ignores them: an unknown JFIF version, stray bytes
// before a marker, an end marker missing after complete data. libjpeg prints nothing. Nothing
// between that setjmp and the jump may own a resource.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    // libjpeg skipped bytes before a marker: harmless padding, or what a broken block left over
    // (see bytes_left_over_are_harmless).
    bool bytes_left_over = false;
};

// Points the decoder's error handling at `errors`.
void use_jpeg_errors(jpeg_decompress_struct& info, JpegErrors& errors);

// After a decode of the JPEG in memory has read every row: true unless libjpeg left bytes over
// and a block of a sequential scan proves broken (see sequential_scans_are_well_formed).
bool bytes_left_over_are_harmless(const JpegErrors& errors, const unsigned char* data, unsigned long size);

// True when the JPEG in memory is within the picture limits and decodes to its last row under
// JpegErrors. Every byte of its entropy-coded data is decoded; the pixels are not kept.
bool jpeg_decodes_to_last_row(const unsigned char* data, unsigned long size);

} // namespace converter
