#include "engine/lanczos_resize.h"

#include <algorithm>
#include <cmath>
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

// Hands out the source rows as 0xAARRGGBB values with unpremultiplied colours, converting
// one row at a time from whatever format the decoder produced.
class RgbRows {
public:
    explicit RgbRows(const QImage& image)
        : image_(image),
          direct_(image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)
    {
    }

    const QRgb* row(int y)
    {
        if (direct_)
            return reinterpret_cast<const QRgb*>(image_.constScanLine(y));
        QImage line(image_.constScanLine(y), image_.width(), 1, image_.bytesPerLine(), image_.format());
        if (image_.colorCount() > 0)
            line.setColorTable(image_.colorTable());
        converted_ = line.convertToFormat(QImage::Format_ARGB32);
        return reinterpret_cast<const QRgb*>(converted_.constScanLine(0));
    }

private:
    const QImage& image_;
    const bool direct_;
    QImage converted_;
};

// The horizontal pass, computed lazily row by row into a ring of as many rows as the vertical
// filter can span: the vertical pass asks for rows in ascending order only.
class HorizontalPass {
public:
    HorizontalPass(const QImage& source, int width, int ring_rows)
        : rows_(source), source_width_(source.width()), width_(width), ring_rows_(ring_rows),
          row_floats_(size_t(width) * 3), ring_(row_floats_ * size_t(ring_rows)),
          unpacked_(size_t(source_width_) * 3)
    {
        const Filter filter(source_width_, width);
        stride_ = filter.max_taps();
        first_.resize(size_t(width));
        count_.resize(size_t(width));
        weights_.resize(size_t(width) * size_t(stride_));
        for (int i = 0; i < width; ++i) {
            const auto [first, count] = filter.weights(i, weights_.data() + size_t(i) * size_t(stride_));
            first_[size_t(i)] = first;
            count_[size_t(i)] = count;
        }
    }

    const float* row(int y)
    {
        while (computed_ <= y)
            compute(computed_++);
        return ring_.data() + size_t(y % ring_rows_) * row_floats_;
    }

private:
    void compute(int y)
    {
        const QRgb* pixels = rows_.row(y);
        for (int x = 0; x < source_width_; ++x) {
            unpacked_[size_t(x) * 3] = float(qRed(pixels[x]));
            unpacked_[size_t(x) * 3 + 1] = float(qGreen(pixels[x]));
            unpacked_[size_t(x) * 3 + 2] = float(qBlue(pixels[x]));
        }
        float* out = ring_.data() + size_t(y % ring_rows_) * row_floats_;
        for (int i = 0; i < width_; ++i) {
            const float* weights = weights_.data() + size_t(i) * size_t(stride_);
            const float* in = unpacked_.data() + size_t(first_[size_t(i)]) * 3;
            float r = 0.0f, g = 0.0f, b = 0.0f;
            for (int k = 0; k < count_[size_t(i)]; ++k) {
                r += weights[k] * in[k * 3];
                g += weights[k] * in[k * 3 + 1];
                b += weights[k] * in[k * 3 + 2];
            }
            out[size_t(i) * 3] = r;
            out[size_t(i) * 3 + 1] = g;
            out[size_t(i) * 3 + 2] = b;
        }
    }

    RgbRows rows_;
    int source_width_;
    int width_;
    int ring_rows_;
    size_t row_floats_;
    std::vector<float> ring_;
    std::vector<float> unpacked_;
    int stride_ = 0;
    std::vector<int> first_;
    std::vector<int> count_;
    std::vector<float> weights_;
    int computed_ = 0;
};

uchar to_byte(float value)
{
    return uchar(std::clamp(std::lround(value), 0L, 255L));
}

} // namespace

QImage lanczos_resize(const QImage& source, int width, int height)
{
    if (source.isNull() || width <= 0 || height <= 0)
        return {};
    QImage result(width, height, QImage::Format_RGB888);
    if (result.isNull())
        return {};

    const Filter down(source.height(), height);
    HorizontalPass across(source, width, down.max_taps());
    const size_t row_floats = size_t(width) * 3;
    std::vector<float> sum(row_floats);
    std::vector<float> weights(size_t(down.max_taps()));
    for (int j = 0; j < height; ++j) {
        const auto [first, count] = down.weights(j, weights.data());
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (int k = 0; k < count; ++k) {
            const float w = weights[size_t(k)];
            const float* in = across.row(first + k);
            for (size_t n = 0; n < row_floats; ++n)
                sum[n] += w * in[n];
        }
        uchar* out = result.scanLine(j);
        for (size_t n = 0; n < row_floats; ++n)
            out[n] = to_byte(sum[n]);
    }
    return result;
}

} // namespace converter
