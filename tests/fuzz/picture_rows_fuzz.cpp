// A cover as the preview and the conversion read it: the streaming JPEG and PNG row readers (the
// EXIF orientation among what they read), the whole-file verdict with libjpeg and libspng, and
// the whole-picture decoder.

#include "engine/errors.h"
#include "engine/pictures/cover_acceptance.h"
#include "engine/pictures/jpeg_rows.h"
#include "engine/pictures/picture_loading.h"
#include "engine/pictures/png_rows.h"
#include "tests/fuzz/fuzz_support.h"

#include <QRgb>

#include <vector>

namespace {

// Pictures that fit the limits but would take seconds per input to read whole are left after
// their first rows: the rows are read alike.
constexpr qint64 MOST_PIXELS_READ = 4096 * 4096;

void read_rows(converter::PictureRows& rows)
{
    std::vector<QRgb> row(static_cast<std::size_t>(rows.width()));
    const qint64 wanted = std::min<qint64>(rows.height(), MOST_PIXELS_READ / std::max(1, rows.width()));
    try {
        for (qint64 y = 0; y < wanted; ++y)
            rows.read_row(row.data());
    } catch (const converter::ImageError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::start_qt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzzing::input_file(data, size, QStringLiteral("cover"));
    if (std::unique_ptr<converter::PictureRows> jpeg = converter::open_streamed_jpeg(path))
        read_rows(*jpeg);
    if (std::unique_ptr<converter::PictureRows> png = converter::open_streamed_png(path))
        read_rows(*png);
    if (converter::full_decode_verdict(path) == converter::DecodeVerdict::Clean && size < 256 * 1024) {
        try {
            converter::load_picture(path);
        } catch (const converter::ImageError&) {
        }
    }
    return 0;
}
