#pragma once

// Drawing on 8-bit RGB canvases: text in the one font, and lines.

#include "engine/text/font.h"
#include "engine/text/text_box.h"

#include <QImage>
#include <QRgb>
#include <QString>

namespace converter {

// Canvas helpers. Canvases are 8-bit RGB images.

// A canvas of the given size filled black.
QImage make_canvas(int width, int height);

// Draws text anti-aliased in one colour with its pen start at (x, y) on the ascender line and
// returns its text box. Parts outside the canvas are clipped.
TextBox draw_text(QImage& canvas, const QString& text, const Font& font, int x, int y, QRgb colour);

// Fills the rows y .. y + thickness - 1 from column x_from to x_to, both ends included.
void draw_horizontal_line(QImage& canvas, int x_from, int x_to, int y, int thickness, QRgb colour);

} // namespace converter
