#pragma once

#include <QString>

namespace converter {

// Composes the video's still frame (cover left, info panel right) as a PNG in the work area and
// returns its path. Throws ConversionError.
QString create_preview_image(const QString& mp3_file, const QString& cover_file, const QString& profile_name);

} // namespace converter
