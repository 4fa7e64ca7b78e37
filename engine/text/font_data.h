#pragma once

// What a loaded font holds: its file, a FreeType face that reads it and a HarfBuzz font that takes
// its tables from that face, and the glyph boxes measured so far. Shared by the files of the text room only; callers
// use Font.

#include "engine/text/font.h"
#include "engine/text/font_file.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace converter {

template <auto Release> struct Releaser {
    template <typename T> void operator()(T* object) const { Release(object); }
};

using FtLibraryPtr = std::unique_ptr<FT_LibraryRec_, Releaser<FT_Done_FreeType>>;
using FtFacePtr = std::unique_ptr<FT_FaceRec_, Releaser<FT_Done_Face>>;
using HbFacePtr = std::unique_ptr<hb_face_t, Releaser<hb_face_destroy>>;
using HbFontPtr = std::unique_ptr<hb_font_t, Releaser<hb_font_destroy>>;
using HbBufferPtr = std::unique_ptr<hb_buffer_t, Releaser<hb_buffer_destroy>>;

// Whole pixels from 26.6 fixed point, rounding down and up.
inline int floor_px(std::int64_t value)
{
    return static_cast<int>(value >= 0 ? value / 64 : -((-value + 63) / 64));
}

inline int ceil_px(std::int64_t value)
{
    return -floor_px(-value);
}

struct Font::Data {
    // The font file as it was when the font was read from it.
    struct Source {
        QString path;
        qint64 bytes = 0;
        QDateTime modified;
        bool operator==(const Source&) const = default;
    };

    struct GlyphBounds {
        // Outline box in 26.6 pixels, y upwards; empty for glyphs without ink (a blank).
        FT_BBox box{};
        bool empty = true;
    };

    struct Glyph {
        hb_codepoint_t id = 0;
        std::uint32_t cluster = 0;
        hb_position_t x_advance = 0;
        hb_position_t x_offset = 0;
        hb_position_t y_offset = 0;
        bool unsafe_to_break = false;
    };

    Source source;
    int size = 0;
    FtLibraryPtr library;
    // Read by the face, so released after it.
    std::unique_ptr<FontFile> file;
    FtFacePtr face;
    HbFacePtr hb_face; // holds a reference of its own to face
    HbFontPtr hb_font;
    HbBufferPtr buffer;
    hb_language_t language = hb_language_from_string("ja", -1);
    int ascent = 0;
    std::unordered_map<hb_codepoint_t, GlyphBounds> bounds_cache;

    const GlyphBounds& glyph_bounds(hb_codepoint_t glyph);

    // Throws ConversionError ("日本語フォントを読み込めませんでした。") when the font file was
    // shortened while in use, so that no text is drawn or measured with glyphs missing.
    void require_whole_file() const;

    // Shapes text[item_offset, item_offset + item_length) left to right; the characters around
    // the item serve as context, and the item is the text's beginning or end only where it
    // reaches that end of text. Clusters are indices into text.
    std::vector<Glyph> shape(std::u32string_view text, std::size_t item_offset, std::size_t item_length);

    // Rasterises one glyph with its origin at (origin_x, origin_y) in 26.6 canvas coordinates
    // and blends its coverage in the colour onto the RGB888 canvas.
    void render_glyph(QImage& canvas, hb_codepoint_t glyph, std::int64_t origin_x, std::int64_t origin_y,
                      QRgb colour);
};

// Opens face 0 of the font file at the size in pixels.
// Throws ImageError when FreeType or HarfBuzz cannot use it.
std::unique_ptr<Font::Data> open_font(const Font::Data::Source& source, int size);

} // namespace converter
