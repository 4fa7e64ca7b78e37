// The structure walk of a picture: JPEG markers and scans, PNG chunks and their checksums, from
// memory (an embedded picture) and from a file read in pieces (a cover).

#include "engine/pictures/picture_check.h"
#include "tests/fuzz/fuzz_support.h"

#include <QBuffer>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::start_qt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzzing::input_bytes(data, size);
    converter::sniff_picture_format(bytes.left(8));
    const bool structure = converter::has_intact_structure(bytes.constData(), bytes.size());
    const bool intact = converter::is_intact_picture_data(bytes.constData(), bytes.size());
    // Decoding a JPEG that ends inside its last scan may only refuse what the walk let through.
    if (intact && !structure)
        __builtin_trap();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const bool png_file = converter::is_intact_png_file(buffer);
    // Read in pieces or from memory, a PNG gets the same answer.
    if (converter::sniff_picture_format(bytes.left(8)) == converter::PictureFormat::Png && png_file != structure)
        __builtin_trap();
    return 0;
}
