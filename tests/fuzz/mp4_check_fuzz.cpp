// The check that FFmpeg's file is a complete MP4 before it takes the place of the user's video.

#include "engine/encoding/mp4_check.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::start_qt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const bool complete = converter::is_complete_mp4(fuzzing::input_file(data, size, QStringLiteral("video.mp4")));
    // A complete file starts with its "ftyp" box.
    if (complete && (size < 8 || QByteArray(reinterpret_cast<const char*>(data) + 4, 4) != "ftyp"))
        __builtin_trap();
    return 0;
}
