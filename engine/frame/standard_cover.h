#pragma once

#include <QString>

namespace converter {

// Draws the generated square cover that shows the MP3's file name and writes it into the work
// area. Returns its path; throws ConversionError.
QString create_standard_cover(const QString& mp3_file, const QString& profile_name);

} // namespace converter
