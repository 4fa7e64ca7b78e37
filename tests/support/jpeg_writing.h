#pragma once

// JPEGs written with libjpeg itself, in the kinds that cameras and editors write: every colour
// space and subsampling, progressive, restart markers, one scan per component, an EXIF
// orientation.

#include <QByteArray>
#include <QRgb>

#include <jpeglib.h>

namespace testing_support {

// The size of the sample picture: odd, so that partial blocks and MCUs occur.
inline constexpr int SAMPLE_WIDTH = 301;
inline constexpr int SAMPLE_HEIGHT = 203;

// Smooth gradients with sharp detail and every alpha level, so that chroma subsampling,
// palettes and transparency all show.
QRgb sample_pixel(int x, int y);

struct JpegKind {
    J_COLOR_SPACE input = JCS_RGB; // JCS_RGB, JCS_GRAYSCALE or JCS_CMYK
    J_COLOR_SPACE stored = JCS_YCbCr;
    int luma_h = 2;
    int luma_v = 2;
    bool progressive = false;
    int orientation = 0;             // EXIF orientation; 0 writes no EXIF block
    int restart_interval = 0;        // in MCUs; 0 writes no restart markers
    bool scan_per_component = false; // sequential, one scan for each component
    bool arithmetic = false;         // arithmetic coding instead of Huffman codes
};

// An EXIF block ("Exif\0\0" and a TIFF structure) that holds the orientation alone, as
// JPEGs and PNGs carry it.
QByteArray exif_block(int orientation);

// The sample picture written as a JPEG of that kind, quality 85.
QByteArray make_jpeg(const JpegKind& kind);

} // namespace testing_support
