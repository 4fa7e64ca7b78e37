/*
 * Opens a font with FreeType and HarfBuzz, then measures, shapes and draws with it. open_font()
 * fills a Font::Data once; after that shape() turns text into glyph ids and positions,
 * glyph_bounds() finds the box of a glyph, and render_glyph() blends a glyph into an image.
 * Positions are in 26.6 fixed point, 64 units to a pixel. The methods share the face's glyph slot,
 * the buffer and the bounds cache, so one Data serves one thread at a time.
 */
#include "engine/text/font_data.h"

#include "engine/errors.h"

#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb-ot.h>

#include <algorithm>

namespace converter {
namespace {

QString free_type_error_text(FT_Error error)
{
    // FreeType gives null when it was built without its error texts, so the number is shown
    // instead.
    const char* text = FT_Error_String(error);
    return text ? QString::fromUtf8(text) : QStringLiteral("FreeType error %1").arg(error);
}

} // namespace

// Each handle goes into data as soon as it exists, so a throw at a later step releases what was
// opened before it.
std::unique_ptr<Font::Data> open_font(const Font::Data::Source& source, int size)
{
    const QString& path = source.path;
    auto data = std::make_unique<Font::Data>();
    data->source = source;
    data->size = size;

    FT_Library library = nullptr;
    if (const FT_Error error = FT_Init_FreeType(&library))
        throw ImageError(QStringLiteral("FreeType could not start: %1").arg(free_type_error_text(error)));
    data->library.reset(library);

    data->file = std::make_unique<FontFile>(path);
    FT_Open_Args arguments{};
    arguments.flags = FT_OPEN_STREAM;
    arguments.stream = data->file->stream();
    FT_Face face = nullptr;
    if (const FT_Error error = FT_Open_Face(library, &arguments, 0, &face))
        throw ImageError(QStringLiteral("cannot open font '%1': %2").arg(path, free_type_error_text(error)));
    data->face.reset(face);
    // Glyphs are measured and drawn from outlines alone, so a bitmap-only font is refused here.
    if (!FT_IS_SCALABLE(face))
        throw ImageError(QStringLiteral("'%1' has no scalable outlines").arg(path));
    if (const FT_Error error =
            FT_Set_Pixel_Sizes(face, static_cast<FT_UInt>(size), static_cast<FT_UInt>(size)))
        throw ImageError(QStringLiteral("cannot size font '%1': %2").arg(path, free_type_error_text(error)));
    // An ascender of 1408 units is 22 pixels; the division drops a fraction.
    data->ascent = static_cast<int>(face->size->metrics.ascender / 64);

    // HarfBuzz reads the tables it shapes with through the face, each once, when first needed.
    data->hb_face.reset(hb_ft_face_create_referenced(face));
    // HarfBuzz answers a failure with an empty object, not with null, so the glyph count shows
    // whether the face is usable.
    if (hb_face_get_glyph_count(data->hb_face.get()) == 0)
        throw ImageError(QStringLiteral("'%1' holds no glyphs").arg(path));
    data->hb_font.reset(hb_font_create(data->hb_face.get()));
    // This scale makes HarfBuzz answer in the same 26.6 units as FreeType: at size 20 the em is
    // 1280 units, and an advance of half an em comes out as 640, or 10 pixels.
    hb_font_set_scale(data->hb_font.get(), size * 64, size * 64);
    hb_font_set_ppem(data->hb_font.get(), static_cast<unsigned>(size), static_cast<unsigned>(size));
    data->buffer.reset(hb_buffer_create());
    if (!hb_buffer_allocation_successful(data->buffer.get()))
        throw std::bad_alloc();
    // A short read need not surface as an error in the calls above, so the flag is checked before
    // the font is handed out.
    data->require_whole_file();
    return data;
}

void Font::Data::require_whole_file() const
{
    if (file->cut_short()) {
        const ImageError cause(QStringLiteral("font '%1' was shortened while in use").arg(source.path));
        throw ConversionError(FONT_UNREADABLE, std::make_exception_ptr(cause));
    }
}

// Measures a glyph once and then answers from the cache, which holds good because the size of the
// font is fixed. A glyph that cannot be loaded or has no outline is kept as empty. The returned
// reference stays valid while the cache grows, since an unordered_map does not move its elements.
const Font::Data::GlyphBounds& Font::Data::glyph_bounds(hb_codepoint_t glyph)
{
    const auto found = bounds_cache.find(glyph);
    if (found != bounds_cache.end())
        return found->second;
    GlyphBounds bounds;
    if (FT_Load_Glyph(face.get(), glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0 &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points > 0) {
        // This is the box around the outline's control points: quick to get and never smaller than
        // the ink, though it may be larger.
        FT_Outline_Get_CBox(&face->glyph->outline, &bounds.box);
        bounds.empty = bounds.box.xMin >= bounds.box.xMax || bounds.box.yMin >= bounds.box.yMax;
    }
    // Checked before the result is stored, or a glyph lost to a short read would be remembered as
    // a blank.
    require_whole_file();
    return bounds_cache.emplace(glyph, bounds).first->second;
}

std::vector<Font::Data::Glyph> Font::Data::shape(std::u32string_view text, std::size_t item_offset,
                                                 std::size_t item_length)
{
    hb_buffer_t* b = buffer.get();
    // Clearing also drops the direction, script and language, so they are set again for each text.
    hb_buffer_clear_contents(b);
    // One fixed set of properties for every text, so that a text and its prefixes are shaped
    // alike; the font's default script system serves Japanese and Latin the same way.
    hb_buffer_set_direction(b, HB_DIRECTION_LTR);
    hb_buffer_set_script(b, HB_SCRIPT_COMMON);
    hb_buffer_set_language(b, language);
    // At this level a combining mark keeps the index of its own character instead of taking that
    // of its base.
    hb_buffer_set_cluster_level(b, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    unsigned flags = HB_BUFFER_FLAG_DEFAULT;
    // With a text of 10 characters, an item at offset 0 of length 4 is marked as the beginning but
    // not as the end.
    if (item_offset == 0)
        flags |= HB_BUFFER_FLAG_BOT;
    if (item_offset + item_length == text.size())
        flags |= HB_BUFFER_FLAG_EOT;
    hb_buffer_set_flags(b, static_cast<hb_buffer_flags_t>(flags));
    hb_buffer_add_utf32(b, reinterpret_cast<const std::uint32_t*>(text.data()), static_cast<int>(text.size()),
                        static_cast<unsigned>(item_offset), static_cast<int>(item_length));
    hb_shape(hb_font.get(), b, nullptr, 0);
    if (!hb_buffer_allocation_successful(b))
        throw std::bad_alloc();
    require_whole_file();

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(b, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(b, nullptr);
    std::vector<Glyph> glyphs(count);
    for (unsigned i = 0; i < count; ++i) {
        // A glyph flagged unsafe to break may look different if the text is split before its
        // cluster, so both sides would have to be shaped again.
        glyphs[i] = Glyph{infos[i].codepoint,
                          infos[i].cluster,
                          positions[i].x_advance,
                          positions[i].x_offset,
                          positions[i].y_offset,
                          (hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0};
    }
    return glyphs;
}

void Font::Data::render_glyph(QImage& canvas, hb_codepoint_t glyph, std::int64_t origin_x,
                              std::int64_t origin_y, QRgb colour)
{
    const GlyphBounds& bounds = glyph_bounds(glyph);
    if (bounds.empty)
        return;
    // Rounding down keeps the sub-pixel rest between 0 and 63 even left of the canvas: an origin
    // of -10 gives pixel -1 and a rest of 54.
    const int pixel_x = floor_px(origin_x);
    const int pixel_y = floor_px(origin_y);
    // Skip glyphs that lie wholly outside the canvas without rasterising them.
    if (pixel_x + ceil_px(bounds.box.xMax) + 1 < 0 ||
        pixel_x + floor_px(bounds.box.xMin) - 1 >= canvas.width() ||
        pixel_y - floor_px(bounds.box.yMin) + 1 < 0 ||
        pixel_y - ceil_px(bounds.box.yMax) - 1 >= canvas.height())
        return;

    // Loaded again even though its bounds are known: after a cache hit the face's slot holds
    // whichever glyph was loaded last.
    const bool loaded = FT_Load_Glyph(face.get(), glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0;
    require_whole_file();
    if (!loaded || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return;
    // The sub-pixel part of the origin moves the outline, so the glyph sits where it was measured.
    FT_Outline_Translate(&face->glyph->outline, static_cast<FT_Pos>(origin_x - std::int64_t{pixel_x} * 64),
                         -static_cast<FT_Pos>(origin_y - std::int64_t{pixel_y} * 64));
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
        return;

    const int left = pixel_x + face->glyph->bitmap_left;
    // FreeType counts bitmap_top upwards from the baseline while canvas rows run downwards, hence
    // the minus.
    const int top = pixel_y - face->glyph->bitmap_top;
    const int colour_channels[3] = {qRed(colour), qGreen(colour), qBlue(colour)};
    const int rows = static_cast<int>(bitmap.rows);
    const int columns = static_cast<int>(bitmap.width);
    // The loops are clipped to the canvas: with left at -3 and 10 columns, drawing starts at
    // column 3, which lands on canvas column 0.
    const int first_row = std::max(0, -top);
    const int last_row = std::min(rows, canvas.height() - top);
    const int first_column = std::max(0, -left);
    const int last_column = std::min(columns, canvas.width() - left);
    for (int row = first_row; row < last_row; ++row) {
        // Rows are stepped by pitch, not by width, because FreeType may pad them.
        const unsigned char* coverage = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        uchar* pixel = canvas.scanLine(top + row) + static_cast<std::ptrdiff_t>(left + first_column) * 3;
        for (int column = first_column; column < last_column; ++column, pixel += 3) {
            const int alpha = coverage[column];
            if (alpha == 0)
                continue;
            for (int channel = 0; channel < 3; ++channel) {
                const int background = pixel[channel];
                pixel[channel] = static_cast<uchar>(
                    background + ((colour_channels[channel] - background) * alpha + 127) / 255);
            }
        }
    }
}

} // namespace converter
