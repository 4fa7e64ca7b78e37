#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace converter {

// Largest picture that is decoded at all (8192 x 8192 pixels): anything bigger would take
// hundreds of megabytes before it is scaled down to a few hundred thousand pixels.
inline constexpr qint64 MAX_PICTURE_PIXELS = qint64(8192) * 8192;
// Longest side decoded (the JPEG limit); keeps the scaling filters of a needle-thin picture small.
inline constexpr int MAX_PICTURE_SIDE = 65535;

// Decodes a picture file whatever its extension says (JPEG, PNG and whatever else the image
// plug-ins read), without applying its orientation tag. The file is closed on return.
// Throws ImageError when the file cannot be read or decoded, is cut short, or exceeds MAX_PICTURE_PIXELS
// or MAX_PICTURE_SIDE.
QImage load_picture(const QString& path);

// True when JPEG data runs from its start marker through its scans to the end marker. A
// decoder quietly fills the missing part of a cut-off JPEG with grey; this tells them apart.
bool is_complete_jpeg(const QByteArray& data);

} // namespace converter
