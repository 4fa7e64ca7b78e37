#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace converter {

// libjpeg's error manager for a decoder that trusts nothing: an error and a warning ("Corrupt
// JPEG data", "Premature end of JPEG file", where libjpeg would go on with made-up data) both
// jump back to the setjmp on `jump` at once, and libjpeg prints nothing. Nothing between that
// setjmp and the jump may own a resource.
struct StrictJpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Points the decoder's error handling at `errors`.
void use_strict_errors(jpeg_decompress_struct& info, StrictJpegErrors& errors);

} // namespace converter
