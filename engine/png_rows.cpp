#include "engine/png_rows.h"

#include "engine/cover_acceptance.h"
#include "engine/errors.h"
#include "engine/picture_check.h"
#include "engine/picture_loading.h"

#include <QFile>

#include <vector>

#include <spng.h>

namespace converter {
namespace {

// What libspng hands out for a kind of PNG, and how that becomes 0xAARRGGBB words.
enum class Samples {
    Rgba8,  // 8-bit and lower colour, grey with alpha, palettes
    Grey8,  // 8-bit and lower grey
    Rgba16, // 16-bit colour or grey with alpha, reduced as QImage reduces RGBA64
    Grey16, // 16-bit grey, reduced as QImage reduces Grayscale16
};

class StreamedPng final : public PictureRows {
public:
    explicit StreamedPng(const QString& path) : file_(path) {}
    ~StreamedPng() override { spng_ctx_free(png_); }

    // False when the file is left to the whole-picture decoder.
    bool open()
    {
        png_ = spng_ctx_new(0);
        if (!png_ || !file_.open(QIODevice::ReadOnly) ||
            sniff_picture_format(file_.peek(8)) != PictureFormat::Png)
            return false;
        // As the cover check: a critical chunk with a wrong checksum is damage, an ancillary
        // one is dropped.
        spng_set_crc_action(png_, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
        spng_set_chunk_limits(png_, PNG_CHUNK_LIMIT, PNG_CHUNK_LIMIT);
        if (spng_set_png_stream(png_, &StreamedPng::read, this) != 0 || spng_get_ihdr(png_, &header_) != 0)
            return false;
        if (header_.interlace_method != SPNG_INTERLACE_NONE ||
            !within_picture_limits(header_.width, header_.height) || has_exif())
            return false;

        spng_trns transparency{};
        const bool has_transparency = spng_get_trns(png_, &transparency) == 0;
        int format = SPNG_FMT_RGBA8;
        // Qt reads grey with a transparent value through a colour table that turns that value
        // black; not worth a decoder of its own.
        if (has_transparency && header_.color_type == SPNG_COLOR_TYPE_GRAYSCALE)
            return false;
        if (header_.bit_depth < 16) {
            samples_kind_ = header_.color_type == SPNG_COLOR_TYPE_GRAYSCALE ? Samples::Grey8 : Samples::Rgba8;
            format = samples_kind_ == Samples::Grey8 ? SPNG_FMT_G8 : SPNG_FMT_RGBA8;
        } else if (has_transparency && header_.color_type == SPNG_COLOR_TYPE_TRUECOLOR) {
            return false;
        } else if (header_.color_type == SPNG_COLOR_TYPE_GRAYSCALE) {
            samples_kind_ = Samples::Grey16;
            format = SPNG_FMT_PNG;
        } else {
            samples_kind_ = Samples::Rgba16;
            format = SPNG_FMT_RGBA16;
            // Qt reads 16-bit colour without alpha as RGBX64, with alpha as RGBA64.
            row_format_ = header_.color_type == SPNG_COLOR_TYPE_TRUECOLOR ? QImage::Format_RGBX64
                                                                          : QImage::Format_RGBA64;
        }
        size_t image_bytes = 0;
        if (spng_decoded_image_size(png_, format, &image_bytes) != 0 ||
            spng_decode_image(png_, nullptr, 0, format, SPNG_DECODE_PROGRESSIVE) != 0)
            return false;
        samples_.resize(image_bytes / header_.height);
        return true;
    }

    int width() const override { return int(header_.width); }
    int height() const override { return int(header_.height); }

    void read_row(QRgb* row) override
    {
        if (rows_read_ >= height())
            throw ImageError(QStringLiteral("PNG '%1' has no more rows").arg(file_.fileName()));
        const int status = spng_decode_row(png_, samples_.data(), samples_.size());
        ++rows_read_;
        const bool last = rows_read_ == height();
        if (status != 0 && !(last && status == SPNG_EOI))
            fail(status);
        convert(row);
        // The chunks after the image data up to IEND must be intact too, and an EXIF block
        // there would turn the picture.
        if (last) {
            const int end_status = spng_decode_chunks(png_);
            if (end_status != 0)
                fail(end_status);
            if (has_exif())
                throw ImageError(QStringLiteral("PNG '%1' has an EXIF block").arg(file_.fileName()));
        }
    }

private:
    static int read(spng_ctx*, void* user, void* bytes, size_t length)
    {
        QFile& file = static_cast<StreamedPng*>(user)->file_;
        return file.read(static_cast<char*>(bytes), qint64(length)) == qint64(length) ? 0 : SPNG_IO_EOF;
    }

    bool has_exif()
    {
        spng_exif exif{};
        return spng_get_exif(png_, &exif) == 0;
    }

    [[noreturn]] void fail(int status) const
    {
        throw ImageError(QStringLiteral("cannot decode PNG '%1': %2")
                             .arg(file_.fileName(), QString::fromUtf8(spng_strerror(status))));
    }

    void convert(QRgb* row)
    {
        const int count = width();
        const uchar* in = samples_.data();
        switch (samples_kind_) {
        case Samples::Rgba8:
            for (int x = 0; x < count; ++x, in += 4)
                row[x] = qRgba(in[0], in[1], in[2], in[3]);
            break;
        case Samples::Grey8:
            for (int x = 0; x < count; ++x)
                row[x] = qRgb(in[x], in[x], in[x]);
            break;
        case Samples::Rgba16:
            convert_row(in, count, row_format_, {}, row);
            break;
        case Samples::Grey16:
            convert_row(in, count, QImage::Format_Grayscale16, {}, row);
            break;
        }
    }

    QFile file_;
    spng_ctx* png_ = nullptr;
    spng_ihdr header_{};
    Samples samples_kind_ = Samples::Rgba8;
    QImage::Format row_format_ = QImage::Format_Invalid;
    std::vector<uchar> samples_;
    int rows_read_ = 0;
};

} // namespace

std::unique_ptr<PictureRows> open_streamed_png(const QString& path)
{
    auto png = std::make_unique<StreamedPng>(path);
    if (!png->open())
        return nullptr;
    return png;
}

} // namespace converter
