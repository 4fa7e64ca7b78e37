#pragma once

#include "engine/profiles.h"

#include <QString>

namespace converter {

// Renders the black info panel (TITLE / ARTIST / ALBUM sections with dividers) for the profile
// and writes it as an 8-bit RGB PNG to info_image, which the caller chooses in the work area.
// Throws ConversionError for a missing or unreadable font and when the PNG cannot be written.
void create_info_image(const QString& info_image, const QString& title, const QString& artist,
                       const QString& album, const VideoProfile& profile);

}  // namespace converter
