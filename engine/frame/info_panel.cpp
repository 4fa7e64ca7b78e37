/*
 * Draws a panel of three stacked sections, each a label, its wrapped value and a divider line, and
 * saves it as a PNG. create_info_image prepares the work folder, the canvas and the two fonts
 * once, then passes canvas and fonts to draw_metadata_section for each section in turn. The
 * profile supplies sizes and positions, while the small gaps inside a section depend on is_fhd().
 */
#include "engine/frame/info_panel.h"

#include "engine/errors.h"
#include "engine/pictures/png_writer.h"
#include "engine/text/font.h"
#include "engine/text/text_drawing.h"
#include "engine/text/text_fitting.h"
#include "engine/work_area.h"

namespace converter {
namespace {

constexpr QRgb LABEL_COLOUR = qRgb(150, 200, 235);
constexpr QRgb VALUE_COLOUR = qRgb(255, 255, 255);
constexpr QRgb DIVIDER_COLOUR = qRgb(80, 80, 80);

} // namespace

void draw_metadata_section(QImage& canvas, const QString& label, const QString& value, int x, int y,
                           int max_width, const VideoProfile& profile, const Font& label_font,
                           const Font& value_font)
{
    const bool fhd = profile.is_fhd();
    const TextBox label_box = draw_text(canvas, label, label_font, x, y, LABEL_COLOUR);

    const int value_top = label_box.bottom + (fhd ? 10 : 5);
    const int line_pitch = line_height(value_font) + profile.line_spacing;
    const QStringList lines = wrap_text_by_width(value, value_font, max_width, profile.max_lines);
    for (qsizetype i = 0; i < lines.size(); ++i)
        draw_text(canvas, lines[i], value_font, x, value_top + static_cast<int>(i) * line_pitch,
                  VALUE_COLOUR);

    // Measured from the section's top and height, not from the last text line, so the divider
    // stays in place however many lines the value wraps to.
    const int divider_y = y + profile.section_height - (fhd ? 12 : 6);
    draw_horizontal_line(canvas, x, x + max_width, divider_y, fhd ? 2 : 1, DIVIDER_COLOUR);
}

void create_info_image(const QString& info_image, const QString& title, const QString& artist,
                       const QString& album, const VideoProfile& profile)
{
    ensure_temp_dir();
    QImage canvas = make_canvas(profile.panel_width, profile.height);
    const Font label_font = load_font(profile.label_font_size);
    const Font value_font = load_font(profile.value_font_size);

    const QString labels[] = {QStringLiteral("TITLE"), QStringLiteral("ARTIST"), QStringLiteral("ALBUM")};
    const QString values[] = {title, artist, album};
    for (int i = 0; i < 3; ++i) {
        draw_metadata_section(canvas, labels[i], values[i], profile.left_margin, profile.section_top(i),
                              profile.text_area_width(), profile, label_font, value_font);
    }

    // Only a GeneralError from writing the PNG is turned into a ConversionError here, with the
    // original exception passed along; errors from loading fonts or drawing leave the function
    // unchanged.
    try {
        write_png(canvas, info_image);
    } catch (const GeneralError&) {
        throw ConversionError(QStringLiteral("曲情報の一時画像を保存できませんでした。"),
                              std::current_exception());
    }
}

} // namespace converter
