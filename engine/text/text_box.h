#pragma once

// The text box, by which every text is measured and placed.
//
// A text drawn at a point (x, y) starts its pen at x; y is the font's ascender line, so the
// baseline lies one ascent below y. Its text box is the smallest pixel rectangle that holds
// the ink of every glyph (each glyph's outline box rounded outward) and the pen's path along
// the baseline from the start to the end of the last advance. Measuring never depends on the
// canvas, so the measuring functions take none.

namespace converter {

// Pixel rectangle in canvas coordinates (y grows downwards); right and bottom are the edges
// after the last column and row.
struct TextBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const TextBox&) const = default;
};

} // namespace converter
