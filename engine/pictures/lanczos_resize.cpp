#include "engine/pictures/lanczos_resize.h"

#include "engine/errors.h"

#include <QSysInfo>

#include <algorithm>
#include <atomic>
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

// Rounds half away from zero and clamps to 0..255, as std::lround and a clamp would, without a
// library call per channel: the sum in double is exact, so truncating it rounds exactly.
uchar to_byte(float value)
{
    if (value <= 0.0f)
        return 0;
    if (value >= 255.0f)
        return 255;
    return uchar(int(double(value) + 0.5));
}

// The two hot loops below are written so that the compiler can vectorise them; GCC does so at
// -O2 only when asked. On x86-64 each is also built for AVX2 and chosen once at run time where
// the processor has it: twice the lanes, and the same results, since no multiply and add are
// fused. The choice is a plain function pointer: GCC's target_clones would need the ifunc of the
// ELF loader, which Windows executables do not have.
#if defined(__GNUC__) && !defined(__clang__)
#define KOVALIN_VECTORISE __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#define KOVALIN_INLINE_LOOP [[gnu::always_inline]] inline
#else
#define KOVALIN_VECTORISE
#define KOVALIN_INLINE_LOOP inline
#endif
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define KOVALIN_AVX2_VARIANTS
#endif

// sum[n] += weight * bytes[n] over a row of 8-bit channels.
KOVALIN_INLINE_LOOP void accumulate_loop(float* __restrict sum, const uchar* __restrict bytes, size_t count,
                                         float weight)
{
    for (size_t n = 0; n < count; ++n)
        sum[n] += weight * float(bytes[n]);
}

// One output row from four-channel sums: each pixel's four channels at once, one vector
// operation per tap.
KOVALIN_INLINE_LOOP void resample_loop(const float* __restrict sums, const float* __restrict weights,
                                       size_t taps, const int* __restrict first, const int* __restrict count,
                                       int width, float* __restrict pixels)
{
    for (int i = 0; i < width; ++i) {
        const float* from = sums + size_t(first[i]) * 4;
        const float* w = weights + size_t(i) * taps;
        float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < count[i]; ++k) {
            for (int c = 0; c < 4; ++c)
                acc[c] += w[k] * from[k * 4 + c];
        }
        for (int c = 0; c < 4; ++c)
            pixels[size_t(i) * 4 + c] = acc[c];
    }
}

KOVALIN_VECTORISE void accumulate_default(float* __restrict sum, const uchar* __restrict bytes, size_t count,
                                          float weight)
{
    accumulate_loop(sum, bytes, count, weight);
}

KOVALIN_VECTORISE void resample_default(const float* __restrict sums, const float* __restrict weights,
                                        size_t taps, const int* __restrict first, const int* __restrict count,
                                        int width, float* __restrict pixels)
{
    resample_loop(sums, weights, taps, first, count, width, pixels);
}

#ifdef KOVALIN_AVX2_VARIANTS
KOVALIN_VECTORISE __attribute__((target("avx2"))) void
accumulate_avx2(float* __restrict sum, const uchar* __restrict bytes, size_t count, float weight)
{
    accumulate_loop(sum, bytes, count, weight);
}

KOVALIN_VECTORISE __attribute__((target("avx2"))) void
resample_avx2(const float* __restrict sums, const float* __restrict weights, size_t taps,
              const int* __restrict first, const int* __restrict count, int width, float* __restrict pixels)
{
    resample_loop(sums, weights, taps, first, count, width, pixels);
}
#endif

struct RowLoops {
    decltype(&accumulate_default) accumulate;
    decltype(&resample_default) resample;
};

constexpr RowLoops PORTABLE_LOOPS{accumulate_default, resample_default};

// Decided once per process; the processor does not change under us.
const RowLoops& best_row_loops()
{
    static const RowLoops loops = [] {
#ifdef KOVALIN_AVX2_VARIANTS
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            return RowLoops{accumulate_avx2, resample_avx2};
#endif
        return PORTABLE_LOOPS;
    }();
    return loops;
}

std::atomic<bool> portable_loops_only{false};

const RowLoops& row_loops()
{
    return portable_loops_only.load(std::memory_order_relaxed) ? PORTABLE_LOOPS : best_row_loops();
}

} // namespace

struct LanczosScaler::State {
    State(PictureRows& source, int width, int height)
        : source(source), width(width), height(height), down(source.height(), height),
          ring_rows(down.max_taps()), ring(size_t(source.width()) * size_t(ring_rows)),
          column_sums(size_t(source.width()) * 4), down_weights(size_t(ring_rows)), pixels(size_t(width) * 4)
    {
        const Filter across(source.width(), width);
        across_taps = size_t(across.max_taps());
        across_first.resize(size_t(width));
        across_count.resize(size_t(width));
        across_weights.resize(size_t(width) * across_taps);
        for (int i = 0; i < width; ++i) {
            const auto [first, count] = across.weights(i, across_weights.data() + size_t(i) * across_taps);
            across_first[size_t(i)] = first;
            across_count[size_t(i)] = count;
        }
    }

    // Source row y, read (with every row before it) into the ring that holds as many rows as
    // the vertical filter spans; rows are asked for in ascending order only.
    const QRgb* row(int y)
    {
        const size_t row_words = size_t(source.width());
        while (rows_read <= y) {
            source.read_row(ring.data() + size_t(rows_read % ring_rows) * row_words);
            ++rows_read;
        }
        return ring.data() + size_t(y % ring_rows) * row_words;
    }

    PictureRows& source;
    const int width;
    const int height;
    const Filter down;
    const int ring_rows;
    std::vector<QRgb> ring;
    std::vector<float> column_sums;
    std::vector<float> down_weights;
    std::vector<float> pixels;
    size_t across_taps = 0;
    std::vector<int> across_first;
    std::vector<int> across_count;
    std::vector<float> across_weights;
    int rows_read = 0;
    int next_output_row = 0;
};

LanczosScaler::LanczosScaler(PictureRows& source, int width, int height)
    : state_(std::make_unique<State>(source, width, height))
{
}

LanczosScaler::~LanczosScaler() = default;

int LanczosScaler::width() const
{
    return state_->width;
}

int LanczosScaler::height() const
{
    return state_->height;
}

void LanczosScaler::next_row(uchar* rgb)
{
    State& s = *state_;
    const RowLoops& loops = row_loops();
    if (s.next_output_row >= s.height)
        throw ImageError(QStringLiteral("scaled picture has no row %1").arg(s.next_output_row));
    // Vertical pass first, straight over the 32-bit source rows (all four bytes of each pixel,
    // so the hot loop runs over one contiguous array); then the horizontal pass over the sums.
    const auto [first, count] = s.down.weights(s.next_output_row++, s.down_weights.data());
    std::fill(s.column_sums.begin(), s.column_sums.end(), 0.0f);
    for (int k = 0; k < count; ++k) {
        const auto* bytes = reinterpret_cast<const uchar*>(s.row(first + k));
        loops.accumulate(s.column_sums.data(), bytes, s.column_sums.size(), s.down_weights[size_t(k)]);
    }
    const bool little_endian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    const int red = little_endian ? 2 : 1;
    const int green = little_endian ? 1 : 2;
    const int blue = little_endian ? 0 : 3;
    loops.resample(s.column_sums.data(), s.across_weights.data(), s.across_taps, s.across_first.data(),
                   s.across_count.data(), s.width, s.pixels.data());
    for (int i = 0; i < s.width; ++i) {
        const float* pixel = s.pixels.data() + size_t(i) * 4;
        rgb[size_t(i) * 3] = to_byte(pixel[red]);
        rgb[size_t(i) * 3 + 1] = to_byte(pixel[green]);
        rgb[size_t(i) * 3 + 2] = to_byte(pixel[blue]);
    }
}

QImage lanczos_resize(PictureRows& source, int width, int height)
{
    if (source.width() <= 0 || source.height() <= 0 || width <= 0 || height <= 0)
        return {};
    QImage result(width, height, QImage::Format_RGB888);
    if (result.isNull())
        return {};
    LanczosScaler scaler(source, width, height);
    for (int y = 0; y < height; ++y)
        scaler.next_row(result.scanLine(y));
    return result;
}

QImage lanczos_resize(const QImage& source, int width, int height)
{
    if (source.isNull())
        return {};
    ImageRows rows(source);
    return lanczos_resize(rows, width, height);
}

bool wide_row_loops_in_use()
{
    return best_row_loops().accumulate != PORTABLE_LOOPS.accumulate;
}

void use_portable_row_loops_for_testing(bool portable)
{
    portable_loops_only.store(portable, std::memory_order_relaxed);
}

} // namespace converter
