#pragma once

#include "engine/profiles.h"

#include <QImage>
#include <QString>

namespace converter {

class Font;

// Renders the black info panel (TITLE / ARTIST / ALBUM sections with dividers) for the profile
// and writes it as an 8-bit RGB PNG to info_image, which the caller chooses in the work area.
// Throws ConversionError for a missing or unreadable font and when the PNG cannot be written.
void create_info_image(const QString& info_image, const QString& title, const QString& artist,
                       const QString& album, const VideoProfile& profile);

// Draws one section whose label starts at (x, y): the label, the value wrapped into at most
// the profile's max_lines lines of max_width, and the divider under it.
void draw_metadata_section(QImage& canvas, const QString& label, const QString& value, int x, int y,
                           int max_width, const VideoProfile& profile, const Font& label_font,
                           const Font& value_font);

} // namespace converter
