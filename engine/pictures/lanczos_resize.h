#pragma once

#include "engine/pictures/picture_rows.h"

#include <QImage>

#include <memory>

namespace converter {

// Scales a picture to width x height with a separable three-lobe Lanczos filter, one output row
// at a time, as 8-bit RGB. Colour-mapped and grey pictures are expanded; an alpha channel is
// dropped without blending, so transparent pixels keep their stored colours. When reducing,
// the filter is widened by the reduction factor so every source pixel counts.
// Each output row needs only the source rows under the filter, so the source is read from the
// top as the output goes down and no more than those rows are held: a picture streamed from
// its file never exists whole in memory.
class LanczosScaler {
public:
    LanczosScaler(PictureRows& source, int width, int height);
    LanczosScaler(const LanczosScaler&) = delete;
    LanczosScaler& operator=(const LanczosScaler&) = delete;
    ~LanczosScaler();

    int width() const;
    int height() const;
    // Writes the next output row (width() × 3 bytes: red, green, blue). Throws ImageError when
    // the source cannot be read.
    void next_row(uchar* rgb);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The whole scaled picture as Format_RGB888; a null image when a size is not positive.
QImage lanczos_resize(PictureRows& source, int width, int height);
QImage lanczos_resize(const QImage& source, int width, int height);

// Test seam: whether this processor runs the scaler's wider (AVX2) loops, and a switch that
// makes the scaler use its portable loops instead, to show that both give the same pixels.
bool wide_row_loops_in_use();
void use_portable_row_loops_for_testing(bool portable);

} // namespace converter
