#include "engine/lanczos_resize.h"

#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace converter {
namespace {

constexpr double LOBES = 3.0;

double sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double lanczos(double x)
{
    return (x > -LOBES && x < LOBES) ? sinc(x) * sinc(x / LOBES) : 0.0;
}

// The filter along one axis. When reducing, it is stretched by the reduction factor so that
// it covers every source pixel instead of sampling a few.
class Filter {
public:
    Filter(int source_size, int output_size)
        : source_size_(source_size), scale_(double(source_size) / output_size),
          filter_scale_(std::max(scale_, 1.0)), support_(LOBES * filter_scale_),
          max_taps_(int(std::ceil(support_)) * 2 + 1)
    {
    }

    int max_taps() const { return max_taps_; }

    // Writes the normalised weights of output position i into weights (max_taps() room) and
    // returns the first source position they apply to and their count.
    std::pair<int, int> weights(int i, float* weights) const
    {
        const double centre = (i + 0.5) * scale_;
        const int first = std::max(int(centre - support_ + 0.5), 0);
        const int end = std::min(int(centre + support_ + 0.5), source_size_);
        const int count = std::clamp(end - first, 0, max_taps_);
        double total = 0.0;
        for (int k = 0; k < count; ++k)
            total += lanczos((first + k - centre + 0.5) / filter_scale_);
        for (int k = 0; k < count; ++k) {
            const double w = lanczos((first + k - centre + 0.5) / filter_scale_);
            weights[k] = float(total != 0.0 ? w / total : w);
        }
        return {first, count};
    }

private:
    int source_size_;
    double scale_;
    double filter_scale_;
    double support_;
    int max_taps_;
};

// Hands out source rows as 0xAARRGGBB words with unpremultiplied colours. Rows of other
// formats are converted once each into a ring that holds as many rows as the vertical filter
// spans; the vertical pass asks for rows in ascending order only.
class RgbRows {
public:
    RgbRows(const QImage& image, int ring_rows)
        : image_(image),
          direct_(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32),
          ring_rows_(ring_rows)
    {
        if (!direct_)
            ring_.resize(size_t(image.width()) * size_t(ring_rows));
    }

    const QRgb* row(int y)
    {
        if (direct_)
            return reinterpret_cast<const QRgb*>(image_.constScanLine(y));
        while (converted_ <= y)
            convert(converted_++);
        return ring_.data() + size_t(y % ring_rows_) * size_t(image_.width());
    }

private:
    void convert(int y)
    {
        QImage line(image_.constScanLine(y), image_.width(), 1, image_.bytesPerLine(), image_.format());
        if (image_.colorCount() > 0)
            line.setColorTable(image_.colorTable());
        const QImage rgb = line.convertToFormat(QImage::Format_ARGB32);
        std::memcpy(ring_.data() + size_t(y % ring_rows_) * size_t(image_.width()), rgb.constScanLine(0),
                    size_t(image_.width()) * sizeof(QRgb));
    }

    const QImage& image_;
    const bool direct_;
    const int ring_rows_;
    std::vector<QRgb> ring_;
    int converted_ = 0;
};

uchar to_byte(float value)
{
    return uchar(std::clamp(std::lround(value), 0L, 255L));
}

// The two hot loops below are written so that the compiler can vectorise them; GCC does so at
// -O2 only when asked.
#if defined(__GNUC__) && !defined(__clang__)
#define KOVALIN_VECTORISE __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#else
#define KOVALIN_VECTORISE
#endif

// sum[n] += weight * bytes[n] over a row of 8-bit channels.
KOVALIN_VECTORISE void accumulate(float* __restrict sum, const uchar* __restrict bytes, size_t count,
                                  float weight)
{
    for (size_t n = 0; n < count; ++n)
        sum[n] += weight * float(bytes[n]);
}

// One output pixel from four-channel sums: all four channels at once, one vector operation.
KOVALIN_VECTORISE void resample_pixel(const float* __restrict sums, const float* __restrict weights,
                                      int count, float* __restrict pixel)
{
    float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int k = 0; k < count; ++k) {
        for (int c = 0; c < 4; ++c)
            acc[c] += weights[k] * sums[k * 4 + c];
    }
    for (int c = 0; c < 4; ++c)
        pixel[c] = acc[c];
}

} // namespace

QImage lanczos_resize(const QImage& source, int width, int height)
{
    if (source.isNull() || width <= 0 || height <= 0)
        return {};
    QImage result(width, height, QImage::Format_RGB888);
    if (result.isNull())
        return {};

    const int source_width = source.width();
    const Filter down(source.height(), height);
    const Filter across(source_width, width);
    const size_t across_taps = size_t(across.max_taps());
    std::vector<int> across_first(static_cast<size_t>(width));
    std::vector<int> across_count(static_cast<size_t>(width));
    std::vector<float> across_weights(size_t(width) * across_taps);
    for (int i = 0; i < width; ++i) {
        const auto [first, count] = across.weights(i, across_weights.data() + size_t(i) * across_taps);
        across_first[size_t(i)] = first;
        across_count[size_t(i)] = count;
    }

    // Vertical pass first, straight over the 32-bit source rows (all four bytes of each pixel,
    // so the hot loop runs over one contiguous array); then the horizontal pass over the sums.
    RgbRows rows(source, down.max_taps());
    const size_t row_bytes = size_t(source_width) * 4;
    std::vector<float> column_sums(row_bytes);
    std::vector<float> down_weights(size_t(down.max_taps()));
    const bool little_endian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    const int red = little_endian ? 2 : 1;
    const int green = little_endian ? 1 : 2;
    const int blue = little_endian ? 0 : 3;
    for (int j = 0; j < height; ++j) {
        const auto [first, count] = down.weights(j, down_weights.data());
        std::fill(column_sums.begin(), column_sums.end(), 0.0f);
        for (int k = 0; k < count; ++k) {
            const auto* bytes = reinterpret_cast<const uchar*>(rows.row(first + k));
            accumulate(column_sums.data(), bytes, row_bytes, down_weights[size_t(k)]);
        }
        uchar* out = result.scanLine(j);
        for (int i = 0; i < width; ++i) {
            const float* weights = across_weights.data() + size_t(i) * across_taps;
            float pixel[4];
            resample_pixel(column_sums.data() + size_t(across_first[size_t(i)]) * 4, weights,
                           across_count[size_t(i)], pixel);
            out[size_t(i) * 3] = to_byte(pixel[red]);
            out[size_t(i) * 3 + 1] = to_byte(pixel[green]);
            out[size_t(i) * 3 + 2] = to_byte(pixel[blue]);
        }
    }
    return result;
}

} // namespace converter
