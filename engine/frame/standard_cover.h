#pragma once

#include <QString>

namespace converter {

// Draws the generated square cover that shows the MP3's file name and writes it into the work
// area. Returns its path; throws ConversionError.
QString create_standard_cover(const QString& mp3_file, const QString& profile_name);

// The same cover for an album video, showing the album's name; its file is named after the
// album's folder. Returns its path; throws ConversionError.
QString create_album_standard_cover(const QString& album_name, const QString& folder,
                                    const QString& profile_name);

} // namespace converter
