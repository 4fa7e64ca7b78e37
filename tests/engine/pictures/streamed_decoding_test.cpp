// The streaming JPEG and PNG decoders against the whole-picture way (the cover check, then Qt's
// decoder): for every kind of file they take, the same rows and so the same still; for
// everything else they step aside or stumble, and the preview takes the whole-picture way.

#include "engine/errors.h"
#include "engine/pictures/cover_acceptance.h"
#include "engine/pictures/jpeg_rows.h"
#include "engine/pictures/lanczos_resize.h"
#include "engine/pictures/picture_loading.h"
#include "engine/pictures/png_rows.h"
#include "support/fixtures.h"
#include "support/jpeg_writing.h"

#include <QByteArray>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <spng.h>

using namespace converter;
using testing_support::exif_block;
using testing_support::JpegKind;
using testing_support::make_jpeg;
using testing_support::TempFolder;

namespace {

constexpr int WIDTH = testing_support::SAMPLE_WIDTH;
constexpr int HEIGHT = testing_support::SAMPLE_HEIGHT;

QRgb sample(int x, int y)
{
    return testing_support::sample_pixel(x, y);
}

// The defaults give a plain 8-bit RGB PNG, and the cases below name what differs from it.
// Designated initialisers must keep to this order of fields.
struct PngKind {
    int colour_type = SPNG_COLOR_TYPE_TRUECOLOR;
    int bit_depth = 8;
    bool interlaced = false;
    bool transparent_colour = false; // a tRNS chunk (palette alphas or one transparent colour)
    bool gamma = false;
    bool exif = false;
};

// Writes value (bit_depth bits) at sample position index of a row, PNG bit order.
void put_sample(std::vector<uchar>& row, int index, int bit_depth, int value)
{
    if (bit_depth == 16) {
        // libspng takes 16-bit samples in the machine's byte order.
        const quint16 sample = quint16(value);
        // Copied as bytes, since a byte vector makes no promise of alignment for a 16-bit store.
        std::memcpy(row.data() + size_t(index) * 2, &sample, 2);
    } else if (bit_depth == 8) {
        row[size_t(index)] = uchar(value);
    } else {
        // Samples fill a byte from its high bits down. Index 5 at 2 bits starts at bit 10, which
        // is byte 1 with a shift of 8 - 2 - 2 = 4. The value is or-ed in, so the row must start as
        // zeros and each position be written once.
        const int bit = index * bit_depth;
        row[size_t(bit / 8)] |= uchar(value << (8 - bit_depth - bit % 8));
    }
}

// Builds the file in memory with libspng: header and optional chunks first, then all rows in one
// call. The results of the libspng calls are not looked at one by one; a failed encoding gives an
// empty array, at which the test stops.
QByteArray make_png(const PngKind& kind)
{
    spng_ctx* png = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(png, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr header{};
    header.width = WIDTH;
    header.height = HEIGHT;
    header.bit_depth = uint8_t(kind.bit_depth);
    header.color_type = uint8_t(kind.colour_type);
    header.interlace_method = kind.interlaced ? SPNG_INTERLACE_ADAM7 : SPNG_INTERLACE_NONE;
    spng_set_ihdr(png, &header);

    const int levels = 1 << kind.bit_depth;
    const int max = levels - 1;
    // Scales 0..255 to the range of the bit depth, rounded to the nearest step: at 4 bits, 128
    // becomes (128 * 15 + 127) / 255 = 8. At 8 bits the value stays as it is.
    const auto scale = [&](int byte) { return (byte * max + 127) / 255; };
    if (kind.colour_type == SPNG_COLOR_TYPE_INDEXED) {
        spng_plte palette{};
        spng_trns alphas{};
        palette.n_entries = uint32_t(levels);
        // The conversions to 8 bits wrap, which spreads the colours: entry 10 is 114, 145, 242,
        // from 370, 145 and 1010 modulo 256.
        for (int i = 0; i < levels; ++i)
            palette.entries[i] = {uint8_t(i * 37), uint8_t(255 - i * 11), uint8_t(i * 101), 0};
        spng_set_plte(png, &palette);
        // Alphas are given for the first half of the palette; PNG treats entries without one as
        // opaque. At 4 bits that is eight alphas, from 0 for entry 0 and 31 for entry 1 up to 223
        // for entry 7.
        if (kind.transparent_colour) {
            alphas.n_type3_entries = uint32_t(levels / 2);
            for (int i = 0; i < levels / 2; ++i)
                alphas.type3_alpha[i] = uint8_t(i * 255 / std::max(1, levels / 2));
            spng_set_trns(png, &alphas);
        }
    } else if (kind.transparent_colour) {
        // Grey and RGB values are both filled in, and the colour type decides which of them count.
        // At 8 bits they are 85 for grey and 85, 51, 36 for RGB.
        spng_trns colour{};
        colour.gray = uint16_t(max / 3);
        colour.red = uint16_t(max / 3);
        colour.green = uint16_t(max / 5);
        colour.blue = uint16_t(max / 7);
        spng_set_trns(png, &colour);
    }
    if (kind.gamma) {
        spng_set_gama(png, 1.0 / 1.8);
    }
    // Declared out here because libspng keeps the pointer to the data, which must stay valid until
    // the picture is encoded.
    QByteArray exif_data;
    if (kind.exif) {
        // The eXIf chunk of a PNG starts directly with the TIFF header, so the six bytes that come
        // before it in a JPEG are cut off.
        exif_data = exif_block(6).mid(6);
        spng_exif exif{};
        exif.length = size_t(exif_data.size());
        exif.data = exif_data.data();
        spng_set_exif(png, &exif);
    }

    const int channels = kind.colour_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA   ? 4
                         : kind.colour_type == SPNG_COLOR_TYPE_TRUECOLOR       ? 3
                         : kind.colour_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                                                                               : 1;
    // Rows are rounded up to whole bytes, as PNG requires: 10 samples of 1 bit need (10 + 7) / 8 =
    // 2 bytes.
    const size_t row_bytes = (size_t(WIDTH) * size_t(channels) * size_t(kind.bit_depth) + 7) / 8;
    std::vector<uchar> image;
    for (int y = 0; y < HEIGHT; ++y) {
        std::vector<uchar> row(row_bytes, 0);
        for (int x = 0; x < WIDTH; ++x) {
            const QRgb p = sample(x, y);
            // 16-bit samples differ in their low byte too, so the reduction to 8 bits shows.
            const auto deep = [&](int byte) {
                // The multiplication comes before the exclusive or: 0x12 becomes 0x1212, and at x
                // = 1, y = 2 the low byte is changed by 33 (0x21) to give 0x1233. The high byte
                // keeps the sample's 8-bit value.
                return kind.bit_depth == 16 ? byte * 257 ^ ((x * 31 + y) & 0xff) : scale(byte);
            };
            const int values[4] = {qRed(p), qGreen(p), qBlue(p), qAlpha(p)};
            switch (kind.colour_type) {
            case SPNG_COLOR_TYPE_GRAYSCALE:
                put_sample(row, x, kind.bit_depth, deep(qGray(p)));
                break;
            case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
                put_sample(row, x * 2, kind.bit_depth, deep(qGray(p)));
                put_sample(row, x * 2 + 1, kind.bit_depth, deep(qAlpha(p)));
                break;
            case SPNG_COLOR_TYPE_INDEXED:
                // Palette indexes change every three pixels and every two rows; the remainder
                // keeps them inside the palette.
                put_sample(row, x, kind.bit_depth, (x / 3 + y / 2) % levels);
                break;
            default:
                // RGB and RGBA: with three channels the loop ends before alpha.
                for (int c = 0; c < channels; ++c)
                    put_sample(row, x * channels + c, kind.bit_depth, deep(values[c]));
            }
        }
        image.insert(image.end(), row.begin(), row.end());
    }
    // SPNG_FMT_PNG says that the rows already have the layout named in the header, so nothing is
    // converted. Finalizing writes the closing IEND chunk.
    spng_encode_image(png, image.data(), image.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    size_t size = 0;
    int error = 0;
    // The buffer passes to the caller, so it outlives the context and has to be released with free
    // once copied. On failure it is null and size stays 0.
    void* buffer = spng_get_png_buffer(png, &size, &error);
    spng_ctx_free(png);
    const QByteArray bytes(static_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

// Every row of a picture, alpha masked off: the scaler reads only the colours.
std::optional<QImage> colour_rows(PictureRows& rows)
{
    QImage image(rows.width(), rows.height(), QImage::Format_RGB32);
    try {
        for (int y = 0; y < rows.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            rows.read_row(line);
            // The decoders may differ in the alpha they leave, so it is set to opaque before
            // pictures are compared.
            for (int x = 0; x < rows.width(); ++x)
                line[x] |= 0xff000000u;
        }
    } catch (const ImageError&) {
        // The rows read before the failure are thrown away; callers learn just that the picture
        // did not come through whole.
        return std::nullopt;
    }
    return image;
}

// Changes one byte, counted from the first byte of the first match of the text. The exclusive or
// with a value other than zero is sure to alter it. Without a match the bytes come back unchanged.
QByteArray with_byte_flipped(QByteArray bytes, const char* after, int offset)
{
    const qsizetype at = bytes.indexOf(after);
    if (at >= 0)
        bytes[at + offset] = char(bytes[at + offset] ^ 0x5a);
    return bytes;
}

// Exactly: streamed, row for row as decoded whole. Declined: left to the whole-picture decoder
// from the start. Fails: damaged; declined, or given up on at the damage.
// A restart marker where the coded data has none: libjpeg warns and makes do.
QByteArray with_stray_restart_marker(QByteArray bytes)
{
    const qsizetype scan = bytes.indexOf("\xff\xda");
    // Two bytes are overwritten, not inserted, so the file keeps its length. The 400 bytes lead
    // past the scan header into the coded data.
    if (scan >= 0)
        bytes.replace(scan + 400, 2, QByteArray("\xff\xd3", 2));
    return bytes;
}

// The test tells the first two apart by whether a decoder opens the file at all. For Fails it
// accepts a refusal to open as well as an error while reading, but not a complete picture.
enum class Streamed { Exactly, Declined, Fails };

// "" when both pictures are alike, else where and how they first differ.
std::string first_difference(const QImage& actual, const QImage& expected)
{
    // Checked first because the loop below reads both pictures at positions taken from the first.
    if (actual.size() != expected.size() || actual.format() != expected.format())
        return "size or format differs";
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 instead of %4")
                    .arg(x)
                    .arg(y)
                    .arg(actual.pixel(x, y), 8, 16)
                    .arg(expected.pixel(x, y), 8, 16)
                    .toStdString();
        }
    }
    return {};
}

} // namespace

TEST(StreamedDecoding, GivesTheWholePictureDecodersStillOrStepsAside)
{
    const QByteArray baseline = make_jpeg({});
    const QByteArray plain_png = make_png({});
    struct Case {
        const char* name;
        QByteArray bytes;
        Streamed streamed;
        // Whether the whole-picture way is to give no picture, by a verdict of damaged or by an
        // error while loading. It is separate from the streaming result: the JPEG without its end
        // marker fails in the stream and is still read whole.
        bool whole_refuses = false;
    };
    // The cuts follow the formats: 2 bytes are the JPEG end marker, 12 are an IEND chunk (length,
    // type and checksum of 4 bytes each, no data). Offset 8 from "gAMA" passes the 4-byte type and
    // the 4-byte value and hits the checksum. The silently damaged JPEG counts as Exactly because
    // its data still decodes without a warning, and both ways must then give the same altered
    // pixels.
    const Case cases[] = {
        {"baseline 4:2:0 JPEG", baseline, Streamed::Exactly},
        {"baseline 4:4:4 JPEG", make_jpeg({.luma_h = 1, .luma_v = 1}), Streamed::Exactly},
        {"baseline 4:2:2 JPEG", make_jpeg({.luma_h = 2, .luma_v = 1}), Streamed::Exactly},
        {"progressive JPEG", make_jpeg({.progressive = true}), Streamed::Exactly},
        {"progressive 4:4:4 JPEG", make_jpeg({.luma_h = 1, .luma_v = 1, .progressive = true}),
         Streamed::Exactly},
        {"greyscale JPEG",
         make_jpeg({.input = JCS_GRAYSCALE, .stored = JCS_GRAYSCALE, .luma_h = 1, .luma_v = 1}),
         Streamed::Exactly},
        {"RGB-stored JPEG", make_jpeg({.stored = JCS_RGB, .luma_h = 1, .luma_v = 1}), Streamed::Exactly},
        {"CMYK JPEG", make_jpeg({.input = JCS_CMYK, .stored = JCS_CMYK, .luma_h = 1, .luma_v = 1}),
         Streamed::Exactly},
        {"YCCK JPEG", make_jpeg({.input = JCS_CMYK, .stored = JCS_YCCK}), Streamed::Exactly},
        {"upright EXIF JPEG", make_jpeg({.orientation = 1}), Streamed::Exactly},
        {"turned EXIF JPEG", make_jpeg({.orientation = 6}), Streamed::Declined},
        {"truncated JPEG", baseline.left(baseline.size() / 2), Streamed::Fails, true},
        // Complete data whose end marker is missing: every viewer shows it whole, but libjpeg
        // warns of it, so the rows stop and the cover check asks FFmpeg, which reads it too.
        {"JPEG without end marker", baseline.left(baseline.size() - 2), Streamed::Fails},
        {"JPEG with silently damaged data", with_byte_flipped(baseline, "\xff\xda", 400), Streamed::Exactly},
        {"JPEG with a stray restart marker", with_stray_restart_marker(baseline), Streamed::Fails, true},
        {"8-bit RGB PNG", plain_png, Streamed::Exactly},
        {"8-bit RGBA PNG", make_png({.colour_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA}), Streamed::Exactly},
        {"RGB PNG with a transparent colour", make_png({.transparent_colour = true}), Streamed::Exactly},
        {"grey and alpha PNG", make_png({.colour_type = SPNG_COLOR_TYPE_GRAYSCALE_ALPHA}), Streamed::Exactly},
        {"1-bit grey PNG", make_png({.colour_type = SPNG_COLOR_TYPE_GRAYSCALE, .bit_depth = 1}),
         Streamed::Exactly},
        {"2-bit grey PNG", make_png({.colour_type = SPNG_COLOR_TYPE_GRAYSCALE, .bit_depth = 2}),
         Streamed::Exactly},
        {"4-bit grey PNG", make_png({.colour_type = SPNG_COLOR_TYPE_GRAYSCALE, .bit_depth = 4}),
         Streamed::Exactly},
        {"8-bit grey PNG", make_png({.colour_type = SPNG_COLOR_TYPE_GRAYSCALE}), Streamed::Exactly},
        {"grey PNG with a transparent grey",
         make_png({.colour_type = SPNG_COLOR_TYPE_GRAYSCALE, .transparent_colour = true}),
         Streamed::Declined},
        {"1-bit palette PNG", make_png({.colour_type = SPNG_COLOR_TYPE_INDEXED, .bit_depth = 1}),
         Streamed::Exactly},
        {"4-bit palette PNG with alphas",
         make_png({.colour_type = SPNG_COLOR_TYPE_INDEXED, .bit_depth = 4, .transparent_colour = true}),
         Streamed::Exactly},
        {"8-bit palette PNG with alphas",
         make_png({.colour_type = SPNG_COLOR_TYPE_INDEXED, .transparent_colour = true}), Streamed::Exactly},
        {"16-bit RGB PNG", make_png({.bit_depth = 16}), Streamed::Exactly},
        {"16-bit RGBA PNG", make_png({.colour_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, .bit_depth = 16}),
         Streamed::Exactly},
        {"16-bit grey and alpha PNG",
         make_png({.colour_type = SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, .bit_depth = 16}), Streamed::Exactly},
        {"16-bit grey PNG", make_png({.colour_type = SPNG_COLOR_TYPE_GRAYSCALE, .bit_depth = 16}),
         Streamed::Exactly},
        {"16-bit RGB PNG with a transparent colour", make_png({.bit_depth = 16, .transparent_colour = true}),
         Streamed::Declined},
        {"PNG with a gamma", make_png({.gamma = true}), Streamed::Exactly},
        // An ancillary chunk with a wrong checksum is dropped, as libpng drops it.
        {"PNG with a damaged gamma checksum", with_byte_flipped(make_png({.gamma = true}), "gAMA", 8),
         Streamed::Exactly},
        {"interlaced PNG", make_png({.interlaced = true}), Streamed::Declined},
        {"PNG with EXIF", make_png({.exif = true}), Streamed::Declined},
        {"truncated PNG", plain_png.left(plain_png.size() / 2), Streamed::Fails, true},
        {"PNG without IEND", plain_png.left(plain_png.size() - 12), Streamed::Fails, true},
        {"PNG with damaged image data", with_byte_flipped(plain_png, "IDAT", 300), Streamed::Fails, true},
    };

    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name has no ending and is used again for each case, so the decoders have just the
        // content to go by.
        const QString path = folder.file(QStringLiteral("picture"));
        ASSERT_FALSE(c.bytes.isEmpty());
        ASSERT_TRUE(testing_support::write_bytes(path, c.bytes));

        // The whole-picture way: the cover check, then Qt's decoder.
        std::optional<QImage> whole;
        try {
            // Anything but Damaged goes on to the loader, which may still throw; either way of
            // refusing leaves whole empty.
            if (full_decode_verdict(path) != DecodeVerdict::Damaged) {
                ImageRows rows(load_picture(path));
                whole = colour_rows(rows);
            }
        } catch (const ImageError&) {
        }
        EXPECT_EQ(!whole.has_value(), c.whole_refuses);

        // A null pointer means that this decoder does not take the file, so the PNG decoder is
        // asked next. If both return null, the stream has stepped aside.
        std::unique_ptr<PictureRows> streamed = open_streamed_jpeg(path);
        if (!streamed)
            streamed = open_streamed_png(path);
        // Damage may be noticed on opening or not until the rows are read, so for Fails either
        // result is let through here.
        if (c.streamed != Streamed::Fails) {
            ASSERT_EQ(streamed != nullptr, c.streamed == Streamed::Exactly);
        }
        if (!streamed)
            continue;
        const std::optional<QImage> rows = colour_rows(*streamed);
        // A damaged file that was opened must break off before its last row.
        ASSERT_EQ(rows.has_value(), c.streamed == Streamed::Exactly);
        if (!rows || !whole)
            continue;
        EXPECT_EQ(first_difference(*rows, *whole), "");

        // The scaler reading straight from the decoder gives the still of the decoded picture,
        // here at the full-HD cover's fit (an enlargement) and at a reduction.
        for (const QSize size : {QSize(960, 647), QSize(100, 67)}) {
            // A reader gives its rows once, from first to last, so each size needs a freshly
            // opened one.
            std::unique_ptr<PictureRows> again = open_streamed_jpeg(path);
            if (!again)
                again = open_streamed_png(path);
            ASSERT_NE(again, nullptr);
            // One call pulls its rows from the decoder while scaling, the other scales the picture
            // loaded whole; the stills must agree in every pixel.
            EXPECT_EQ(first_difference(lanczos_resize(*again, size.width(), size.height()),
                                       lanczos_resize(load_picture(path), size.width(), size.height())),
                      "");
        }
    }
}

// A cover that another program shortens while the preview reads it gives an error or the rows it
// read, never a signal: the decoders read the file, they do not map it.
TEST(StreamedDecoding, CoverShortenedWhileReadIsNoCrash)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("cover.jpg"));
    for (const QByteArray& bytes : {make_jpeg({}), make_png({})}) {
        ASSERT_TRUE(testing_support::write_bytes(path, bytes));
        std::unique_ptr<PictureRows> rows = open_streamed_jpeg(path);
        if (!rows)
            rows = open_streamed_png(path);
        ASSERT_NE(rows, nullptr);
        // The file is emptied after the decoder has opened it and before the first row is asked
        // for.
        ASSERT_TRUE(QFile::resize(path, 0));
        std::vector<QRgb> row(size_t(rows->width()));
        // Reading to the end from data already buffered and stopping with ImageError both pass;
        // another kind of exception would fail the test.
        try {
            for (int y = 0; y < rows->height(); ++y)
                rows->read_row(row.data());
        } catch (const ImageError&) {
        }
        // The check opens the path anew and finds an empty file, which has no signature of either
        // format.
        EXPECT_EQ(full_decode_verdict(path), DecodeVerdict::NotJpegOrPng);
    }
}

