#pragma once

// Text measuring, fitting and drawing with the one Japanese font: FreeType outlines and
// metrics, HarfBuzz shaping (kerning and ligatures included).
//
// A text drawn at a point (x, y) starts its pen at x; y is the font's ascender line, so the
// baseline lies one ascent below y. Its text box is the smallest pixel rectangle that holds
// the ink of every glyph (each glyph's outline box rounded outward) and the pen's path along
// the baseline from the start to the end of the last advance. Measuring never depends on the
// canvas, so the measuring functions take none.

#include <QImage>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <memory>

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

// Face 0 of the font file at a size in pixels (the em height). Owns its FreeType and HarfBuzz
// objects while it lives; released, they are kept for the next load of the same font and size.
// Not for concurrent use: each thread loads its own fonts.
class Font {
public:
    struct Data;

    explicit Font(std::unique_ptr<Data> data);
    Font(Font&&) noexcept;
    Font& operator=(Font&&) noexcept;
    ~Font();

    int size() const;
    // The ascender in whole pixels: the distance from the anchoring point down to the baseline.
    int ascent() const;

    Data& data() const { return *data_; }

private:
    void release() noexcept;

    std::unique_ptr<Data> data_;
};

// Loads FONT_FILE at the given pixel size, reusing a released font of that file and size.
// Throws ConversionError when the file is missing (the message names the path) or cannot be
// read as a font (the cause is kept).
Font load_font(int size);

// The text box of text drawn at (x, y).
TextBox text_box(const QString& text, const Font& font, int x = 0, int y = 0);

// right - left of the text box at (0, 0).
int text_width(const QString& text, const Font& font);

// bottom - top of the text box of "Ag" at (0, 0): top of the capital to the foot of the descender.
int line_height(const Font& font);

// The text when it fits into max_width; otherwise its longest shortened form that fits with
// "…" at its end (blanks before the "…" removed); "…" alone when no shortened form fits.
QString trim_line_with_ellipsis(const QString& text, const Font& font, int max_width);

// Wraps text into 1 to max_lines lines no wider than max_width. White space (line breaks
// included) collapses to single blanks; lines break at the last blank that fits, else between
// characters; a cut-off last line ends in "…". Empty or blank text gives one empty line.
QStringList wrap_text_by_width(const QString& text, const Font& font, int max_width, int max_lines);

// Canvas helpers. Canvases are 8-bit RGB images.

// A canvas of the given size filled black.
QImage make_canvas(int width, int height);

// Draws text anti-aliased in one colour with its pen start at (x, y) on the ascender line and
// returns its text box. Parts outside the canvas are clipped.
TextBox draw_text(QImage& canvas, const QString& text, const Font& font, int x, int y, QRgb colour);

// Fills the rows y .. y + thickness - 1 from column x_from to x_to, both ends included.
void draw_horizontal_line(QImage& canvas, int x_from, int x_to, int y, int thickness, QRgb colour);

} // namespace converter
