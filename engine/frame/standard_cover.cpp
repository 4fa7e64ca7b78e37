/*
 * Draws a square cover picture with a brand line in its top left corner and a name wrapped and
 * centred in the middle, then saves it as a PNG. Both public functions look up the profile, make
 * sure the work directory exists and pass a name and a target path to one shared drawing function.
 * They differ only in where these come from: the MP3's file name, or the album name with its
 * folder. The profile sets the picture's side and which of two layouts applies.
 */
#include "engine/frame/standard_cover.h"

#include "engine/errors.h"
#include "engine/file_names.h"
#include "engine/pictures/png_writer.h"
#include "engine/profiles.h"
#include "engine/text/font.h"
#include "engine/text/text_drawing.h"
#include "engine/text/text_fitting.h"
#include "engine/work_area.h"

#include <QFileInfo>

#include <algorithm>

namespace converter {
namespace {

constexpr QRgb BRAND_COLOUR = qRgb(180, 210, 235);
constexpr QRgb NAME_COLOUR = qRgb(255, 255, 255);

// Sizes in pixels, apart from max_lines, which limits how many lines the wrapped name may take.
struct CoverLayout {
    int brand_font_size;
    int name_font_size;
    int margin;
    int max_lines;
    int line_spacing;
};

constexpr CoverLayout FHD_COVER{34, 64, 40, 3, 16};
constexpr CoverLayout SD_COVER{17, 31, 18, 3, 8};

int floor_half(int value)
{
    // Plain integer division rounds towards zero; this rounds down for negative values too, so -3
    // gives -2 and not -1.
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

// Draws the cover showing the name and writes it to target.
QString draw_standard_cover(const QString& shown_name, const QString& target, const VideoProfile& profile)
{
    const int side = profile.cover_size;
    QImage canvas = make_canvas(side, side);
    const CoverLayout& layout = profile.is_fhd() ? FHD_COVER : SD_COVER;
    const Font brand_font = load_font(layout.brand_font_size);
    const Font name_font = load_font(layout.name_font_size);

    draw_text(canvas, QStringLiteral("♪ Kovalin"), brand_font, layout.margin, layout.margin, BRAND_COLOUR);

    QString name = trim_white_space(shown_name);
    // Checked after trimming, so a name of nothing but white space also gets the substitute.
    if (name.isEmpty())
        name = QStringLiteral("Untitled");
    const QStringList lines = wrap_text_by_width(name, name_font, side - 2 * layout.margin, layout.max_lines);

    // The lines form one block centred vertically; each line is centred on its own.
    const int line_height_px = line_height(name_font);
    const int count = static_cast<int>(lines.size());
    // Spacing lies only between lines: three lines of 80 with a spacing of 16 make 3 * 80 + 2 * 16
    // = 272, which on a side of 800 starts at 264.
    const int block_height = count * line_height_px + std::max(0, count - 1) * layout.line_spacing;
    const int block_top = floor_half(side - block_height);
    for (int i = 0; i < count; ++i) {
        // A line too wide for the space between the margins starts at the left margin instead of
        // further left.
        const int x = std::max(layout.margin, floor_half(side - text_width(lines[i], name_font)));
        draw_text(canvas, lines[i], name_font, x, block_top + i * (line_height_px + layout.line_spacing),
                  NAME_COLOUR);
    }

    try {
        write_png(canvas, target);
    } catch (const GeneralError&) {
        throw ConversionError(QStringLiteral("標準ジャケット画像を作成できませんでした。"),
                              std::current_exception());
    }
    return target;
}

} // namespace

QString create_standard_cover(const QString& mp3_file, const QString& profile_name)
{
    const VideoProfile profile = get_profile(profile_name);
    ensure_temp_dir();
    return draw_standard_cover(split_file_name(QFileInfo(mp3_file).fileName()).base,
                               standard_cover_path(profile.name, mp3_file), profile);
}

QString create_album_standard_cover(const QString& album_name, const QString& folder,
                                    const QString& profile_name)
{
    const VideoProfile profile = get_profile(profile_name);
    ensure_temp_dir();
    return draw_standard_cover(album_name, standard_cover_path(profile.name, folder), profile);
}

} // namespace converter
