// The scaler's wide (AVX2) loops against its portable ones: the processor must never change a
// pixel of the video.
#include "engine/pictures/lanczos_resize.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Detailed, deterministic content: every channel of every pixel differs from its neighbours.
QImage noise(int width, int height, QImage::Format format)
{
    QImage image(width, height, format);
    // The xorshift steps below need a start other than zero, as zero would stay zero for ever. The
    // fixed start gives the same picture in each run.
    std::uint32_t state = 2463534242u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // In ARGB32 the top byte of the state becomes a varying alpha; other formats get
            // opaque pixels.
            image.setPixel(x, y, state | (format == QImage::Format_ARGB32 ? 0u : 0xff000000u));
        }
    }
    return image;
}

// Switches to the portable loops for its lifetime. The destructor sets the switch to false rather
// than to its earlier value, so these objects must not be nested; a copy would likewise end the
// setting too soon.
class PortableLoops {
public:
    PortableLoops() { converter::use_portable_row_loops_for_testing(true); }
    ~PortableLoops() { converter::use_portable_row_loops_for_testing(false); }
    PortableLoops(const PortableLoops&) = delete;
    PortableLoops& operator=(const PortableLoops&) = delete;
};

TEST(LanczosResize, WideLoopsGiveThePortableLoopsPixels)
{
    // Here both runs below would take the portable loops, and the test would compare them with
    // themselves.
    if (!converter::wide_row_loops_in_use())
        GTEST_SKIP() << "this processor runs the portable loops only";
    struct Case {
        const char* name;
        QSize from;
        QSize to;
        QImage::Format format;
    };
    const Case cases[] = {
        {"reduced to an FHD cover", {1201, 803}, {960, 642}, QImage::Format_RGB32},
        {"enlarged", {333, 500}, {720, 1080}, QImage::Format_RGB32},
        {"with transparency", {97, 61}, {960, 540}, QImage::Format_ARGB32},
        {"grey", {640, 480}, {203, 152}, QImage::Format_Grayscale8},
        {"a sliver", {3000, 40}, {7, 1}, QImage::Format_RGB32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage source =
            noise(c.from.width(), c.from.height(), QImage::Format_ARGB32).convertToFormat(c.format);
        const QImage wide = converter::lanczos_resize(source, c.to.width(), c.to.height());
        QImage portable;
        {
            // Ends with this block, so the next case's first run has the wide loops again.
            const PortableLoops only_portable;
            portable = converter::lanczos_resize(source, c.to.width(), c.to.height());
        }
        ASSERT_EQ(wide.size(), c.to);
        EXPECT_TRUE(wide == portable);
    }
}

} // namespace
