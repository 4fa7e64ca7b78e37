#pragma once

#include "engine/pictures/picture_rows.h"

#include <QString>

#include <memory>

namespace converter {

// Opens a JPEG for decoding one row at a time with libjpeg. It is set up as Qt's JPEG reader
// sets it up (accurate integer transform, smooth chroma upsampling, CMYK turned into RGB the
// same way), so its rows are bit for bit those of load_picture. Returns nullptr for a file it
// leaves to load_picture: not a JPEG, cut short, too large, of a colour space Qt does not read
// as grey, RGB or CMYK, or turned by an EXIF orientation other than upright.
// read_row throws ImageError on any error or warning of the decoder, up to the end marker, and
// the rows read so far must then be thrown away: whether such a file is a picture at all is for
// the cover check and load_picture to say. A file read to its end passes the cover check.
std::unique_ptr<PictureRows> open_streamed_jpeg(const QString& path);

} // namespace converter
