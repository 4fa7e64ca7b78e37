/*
 * Makes black RGB888 canvases and draws text and horizontal lines into them. Both drawing
 * functions first bring the caller's image to RGB888, then write in place. Text is shaped once,
 * and the same glyph run that supplies each pen position also yields the returned box.
 */
#include "engine/text/text_drawing.h"

#include "engine/text/code_points.h"
#include "engine/text/font_data.h"
#include "engine/text/glyph_run.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace converter {

QImage make_canvas(int width, int height)
{
    // Zeroed memory is black; calloc hands out large blocks already zeroed, without a fill pass.
    const qsizetype stride = (static_cast<qsizetype>(std::max(width, 1)) * 3 + 3) & ~qsizetype{3};
    void* memory =
        std::calloc(static_cast<std::size_t>(stride) * static_cast<std::size_t>(std::max(height, 1)), 1);
    if (!memory)
        throw std::bad_alloc();
    QImage canvas(
        static_cast<uchar*>(memory), width, height, stride, QImage::Format_RGB888,
        [](void* owned) { std::free(owned); }, memory);
    // A null image has not taken over the memory, so it is freed here; a width or height below 1
    // ends here too.
    if (canvas.isNull()) {
        std::free(memory);
        throw std::bad_alloc();
    }
    return canvas;
}

TextBox draw_text(QImage& canvas, const QString& text, const Font& font, int x, int y, QRgb colour)
{
    if (canvas.format() != QImage::Format_RGB888)
        canvas = canvas.convertToFormat(QImage::Format_RGB888);
    Font::Data& data = font.data();
    const std::u32string characters = code_points(text);
    const std::int64_t baseline = std::int64_t{y} + data.ascent;
    GlyphRun run;
    // Positions are in 1/64 pixel, hence the factor 64. The glyph is drawn before place() adds it
    // to the run, since it starts at the pen its predecessors left.
    for (const Font::Data::Glyph& glyph : data.shape(characters, 0, characters.size())) {
        data.render_glyph(canvas, glyph.id, std::int64_t{x} * 64 + run.pen + glyph.x_offset,
                          baseline * 64 - glyph.y_offset, colour);
        run.place(data, glyph);
    }
    return run.box(x, y, data.ascent);
}

void draw_horizontal_line(QImage& canvas, int x_from, int x_to, int y, int thickness, QRgb colour)
{
    if (canvas.format() != QImage::Format_RGB888)
        canvas = canvas.convertToFormat(QImage::Format_RGB888);
    // The ends may come in either order and both are drawn: 5 to 2 fills columns 2, 3, 4 and 5.
    const int first_column = std::max(0, std::min(x_from, x_to));
    const int last_column = std::min(canvas.width() - 1, std::max(x_from, x_to));
    const uchar rgb[3] = {static_cast<uchar>(qRed(colour)), static_cast<uchar>(qGreen(colour)),
                          static_cast<uchar>(qBlue(colour))};
    // The line grows downwards from y, and a thickness of 0 draws nothing.
    for (int row = std::max(0, y); row < std::min(canvas.height(), y + thickness); ++row) {
        uchar* pixel = canvas.scanLine(row) + static_cast<std::ptrdiff_t>(first_column) * 3;
        for (int column = first_column; column <= last_column; ++column, pixel += 3)
            std::copy(rgb, rgb + 3, pixel);
    }
}

} // namespace converter
