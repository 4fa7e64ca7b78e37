#pragma once

#include <QImage>

namespace converter {

// Scales a picture of any pixel format to width x height with a separable three-lobe Lanczos
// filter and returns it as 8-bit RGB. Colour-mapped and grey pictures are expanded; an alpha
// channel is dropped without blending, so transparent pixels keep their stored colours.
// When reducing, the filter is widened by the reduction factor so every source pixel counts.
// Rows are converted to RGB one at a time: the picture is never held twice in full.
QImage lanczos_resize(const QImage& source, int width, int height);

} // namespace converter
