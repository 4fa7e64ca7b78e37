#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace converter {

// libjpeg's error manager for a decoder that never shows made-up pixels. An error, and a
// warning that says the decoder is making pixels up (corrupt entropy-coded data, a scan cut
// short, a lost restart marker), jump back to the setjmp on `jump` at once. Other warnings
// (an unknown JFIF version, stray bytes before a marker, an end marker missing after the last
// scan) are noted and decoding goes on: libjpeg reads past them, and whether FFmpeg does too is
// for FFmpeg to say. libjpeg prints nothing. Nothing between that setjmp and the jump may own a
// resource.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    // libjpeg warned of something it read past.
    bool warned = false;
    // The jump came from an error that names a kind of JPEG this libjpeg does not decode
    // (arithmetic coding where it was left out, 12-bit samples, lossless or hierarchical
    // pictures): no sign of damage.
    bool unsupported = false;
};

// Points the decoder's error handling at `errors`.
void use_jpeg_errors(jpeg_decompress_struct& info, JpegErrors& errors);

// What a decode of a whole JPEG in memory found.
enum class JpegDecoding {
    Clean,       // every row decoded without a word from libjpeg
    Doubtful,    // decoded with a warning libjpeg reads past, arithmetic-coded, or of a kind it
                 // does not decode
    Damaged,     // an error, a warning of made-up pixels, or beyond the picture limits
};

// Decodes the JPEG in memory to its last row under JpegErrors. Every byte of its entropy-coded
// data is decoded; the pixels are not kept.
JpegDecoding decode_whole_jpeg(const unsigned char* data, unsigned long size);

} // namespace converter
