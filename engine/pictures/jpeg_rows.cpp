#include "engine/pictures/jpeg_rows.h"

#include "engine/errors.h"
#include "engine/pictures/jpeg_errors.h"
#include "engine/pictures/picture_check.h"
#include "engine/pictures/picture_loading.h"

#include <QFile>
#include <QSysInfo>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace converter {
namespace {

constexpr int EXIF_ORIENTATION_TAG = 0x0112;
constexpr int UPRIGHT = 1;

quint32 read_number(const uchar* p, int bytes, bool big_endian)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= quint32(p[big_endian ? i : bytes - 1 - i]) << (8 * (bytes - 1 - i));
    return value;
}

// The orientation in the first directory of an EXIF block (after "Exif\0\0"): UPRIGHT when
// there is none, 0 when the block cannot be read.
int exif_orientation(const uchar* exif, size_t size)
{
    if (size < 8 || (std::memcmp(exif, "II", 2) != 0 && std::memcmp(exif, "MM", 2) != 0))
        return 0;
    const bool big_endian = exif[0] == 'M';
    if (read_number(exif + 2, 2, big_endian) != 42)
        return 0;
    const quint32 directory = read_number(exif + 4, 4, big_endian);
    if (directory > size - 2)
        return 0;
    const quint32 entries = read_number(exif + directory, 2, big_endian);
    if (entries * 12 > size - directory - 2)
        return 0;
    for (quint32 i = 0; i < entries; ++i) {
        const uchar* entry = exif + directory + 2 + i * 12;
        if (read_number(entry, 2, big_endian) == EXIF_ORIENTATION_TAG)
            return int(read_number(entry + 8, 2, big_endian));
    }
    return UPRIGHT;
}

// True when the picture needs no turning: no EXIF block, or exactly one whose orientation is
// absent or upright.
bool is_upright(jpeg_saved_marker_ptr markers)
{
    int blocks = 0;
    int orientation = UPRIGHT;
    for (jpeg_saved_marker_ptr marker = markers; marker; marker = marker->next) {
        if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 6 ||
            std::memcmp(marker->data, "Exif\0\0", 6) != 0)
            continue;
        ++blocks;
        orientation = exif_orientation(marker->data + 6, marker->data_length - 6);
    }
    return blocks <= 1 && orientation == UPRIGHT;
}

class StreamedJpeg final : public PictureRows {
public:
    explicit StreamedJpeg(const QString& path) : path_(path) { use_jpeg_errors(info_, errors_); }

    // Safe before jpeg_create_decompress too: a zeroed structure owns nothing.
    ~StreamedJpeg() override { jpeg_destroy_decompress(&info_); }

    // False when the file is left to the whole-picture decoder.
    bool open()
    {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly) || sniff_picture_format(file.peek(8)) != PictureFormat::Jpeg)
            return false;
        // Read, never mapped: a file that another program shortens meanwhile is then only cut
        // short, which the structure walk or the decoder notices.
        data_ = file.readAll();
        if (!has_intact_structure(data_.constData(), data_.size()))
            return false;
        return start(reinterpret_cast<const uchar*>(data_.constData()), static_cast<unsigned long>(data_.size()));
    }

    int width() const override { return int(info_.output_width); }
    int height() const override { return int(info_.output_height); }

    void read_row(QRgb* row) override
    {
        if (info_.output_scanline >= info_.output_height)
            throw ImageError(QStringLiteral("JPEG '%1' has no more rows").arg(path_));
        const bool as_words = info_.out_color_space != JCS_GRAYSCALE && info_.out_color_space != JCS_CMYK;
        if (!decode_row(as_words ? reinterpret_cast<JSAMPROW>(row) : samples_.data()))
            throw ImageError(QStringLiteral("cannot decode JPEG '%1'").arg(path_));
        if (info_.out_color_space == JCS_GRAYSCALE) {
            for (JDIMENSION x = 0; x < info_.output_width; ++x)
                row[x] = qRgb(samples_[x], samples_[x], samples_[x]);
        } else if (info_.out_color_space == JCS_CMYK) {
            // Qt's reading of CMYK (as Adobe writes it, inverted): each ink scaled by K.
            const uchar* in = samples_.data();
            for (JDIMENSION x = 0; x < info_.output_width; ++x, in += 4) {
                const int k = in[3];
                row[x] = qRgb(k * in[0] / 255, k * in[1] / 255, k * in[2] / 255);
            }
        }
        if (info_.output_scanline == info_.output_height && !finish())
            throw ImageError(QStringLiteral("cannot finish JPEG '%1'").arg(path_));
    }

private:
    bool start(const uchar* data, unsigned long size)
    {
        if (setjmp(errors_.jump))
            return false;
        jpeg_create_decompress(&info_);
        jpeg_mem_src(&info_, data, size);
        jpeg_save_markers(&info_, JPEG_APP0 + 1, 0xffff);
        jpeg_read_header(&info_, TRUE);
        // Arithmetic coding is for the cover check to settle with FFmpeg, which may not read it.
        if (!within_picture_limits(info_.image_width, info_.image_height) || !is_upright(info_.marker_list) ||
            info_.arith_code)
            return false;
        switch (info_.jpeg_color_space) {
        case JCS_GRAYSCALE:
            info_.out_color_space = JCS_GRAYSCALE;
            break;
        case JCS_YCbCr:
        case JCS_RGB:
            // Straight into 0xAARRGGBB words, the filler byte set to 0xFF.
            info_.out_color_space =
                QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            info_.out_color_space = JCS_CMYK;
            break;
        default:
            return false;
        }
        // Qt's settings at its default quality; libjpeg's own defaults, set here so they stay so.
        info_.dct_method = JDCT_ISLOW;
        info_.do_fancy_upsampling = TRUE;
        jpeg_start_decompress(&info_);
        samples_.resize(size_t(info_.output_width) * size_t(info_.output_components));
        return true;
    }

    // Any warning stops the rows too: what libjpeg reads past is for the cover check to settle.
    bool decode_row(JSAMPROW target)
    {
        if (setjmp(errors_.jump))
            return false;
        return jpeg_read_scanlines(&info_, &target, 1) == 1 && !errors_.warned;
    }

    bool finish()
    {
        if (setjmp(errors_.jump))
            return false;
        jpeg_finish_decompress(&info_);
        return !errors_.warned;
    }

    QString path_;
    QByteArray data_; // the whole file, which libjpeg reads from memory
    jpeg_decompress_struct info_{};
    JpegErrors errors_{};
    std::vector<uchar> samples_;
};

} // namespace

std::unique_ptr<PictureRows> open_streamed_jpeg(const QString& path)
{
    auto jpeg = std::make_unique<StreamedJpeg>(path);
    if (!jpeg->open())
        return nullptr;
    return jpeg;
}

} // namespace converter
