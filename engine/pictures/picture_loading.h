#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include "engine/pictures/picture_check.h"

namespace converter {

// Longest side decoded (the JPEG limit); keeps the scaling filters of a needle-thin picture small.
inline constexpr int MAX_PICTURE_SIDE = 65535;

// Whether a picture of this size, read from its header, may be decoded at all.
inline bool within_picture_limits(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= MAX_PICTURE_SIDE && height <= MAX_PICTURE_SIDE &&
           width * height <= MAX_PICTURE_PIXELS;
}

// Decodes a picture file whatever its extension says (JPEG, PNG and whatever else the image
// plug-ins read), turned upright by its orientation tag as FFmpeg turns it for the video. The
// file is closed on return.
// Throws ImageError when the file cannot be read or decoded, is cut short, or exceeds MAX_PICTURE_PIXELS
// or MAX_PICTURE_SIDE.
QImage load_picture(const QString& path);

} // namespace converter
