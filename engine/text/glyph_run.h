#pragma once

#include "engine/text/font_data.h"
#include "engine/text/text_box.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace converter {

// Glyphs placed one after another from the origin: the pen position and the union of their
// ink boxes, rounded outward to whole pixels (y downwards from the baseline).
struct GlyphRun {
    std::int64_t pen = 0;
    int ink_left = INT_MAX;
    int ink_top = INT_MAX;
    int ink_right = INT_MIN;
    int ink_bottom = INT_MIN;

    bool has_ink() const { return ink_left <= ink_right; }
    bool operator==(const GlyphRun&) const = default;

    void place(Font::Data& font, const Font::Data::Glyph& glyph)
    {
        const Font::Data::GlyphBounds& bounds = font.glyph_bounds(glyph.id);
        if (!bounds.empty) {
            const std::int64_t x = pen + glyph.x_offset;
            const std::int64_t y = glyph.y_offset;
            ink_left = std::min(ink_left, floor_px(x + bounds.box.xMin));
            ink_right = std::max(ink_right, ceil_px(x + bounds.box.xMax));
            ink_top = std::min(ink_top, -ceil_px(y + bounds.box.yMax));
            ink_bottom = std::max(ink_bottom, -floor_px(y + bounds.box.yMin));
        }
        pen += glyph.x_advance;
    }

    TextBox box(int x, int y, int ascent) const
    {
        const int baseline = y + ascent;
        TextBox result{x + std::min(0, floor_px(pen)), baseline, x + std::max(0, ceil_px(pen)), baseline};
        if (has_ink()) {
            result.left = std::min(result.left, x + ink_left);
            result.right = std::max(result.right, x + ink_right);
            result.top = std::min(result.top, baseline + ink_top);
            result.bottom = std::max(result.bottom, baseline + ink_bottom);
        }
        return result;
    }

    // Horizontal extent of the start point and the ink so far: a lower bound of the width of
    // any text whose layout begins with these glyphs.
    int ink_extent() const { return has_ink() ? std::max(0, ink_right) - std::min(0, ink_left) : 0; }
};

} // namespace converter
