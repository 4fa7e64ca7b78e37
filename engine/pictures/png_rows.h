#pragma once

#include "engine/pictures/picture_rows.h"

#include <QString>

#include <memory>

namespace converter {

// Opens a PNG for decoding one row at a time with libspng, reading the file in small pieces.
// Its rows are bit for bit those of load_picture: 8-bit and lower samples as stored (grey
// expanded, palettes looked up), 16-bit ones reduced to 8 bits as Qt reduces them. Returns
// nullptr for a file it leaves to load_picture: not a PNG, interlaced, too large, carrying an
// EXIF block, grey with a transparent value, or 16-bit colour with a transparent colour.
// read_row throws ImageError on any decoding error or damaged chunk, up to the end chunk, and
// the rows read so far must then be thrown away: whether such a file is a picture at all is for
// the cover check and load_picture to say. A file read to its end passes the cover check.
std::unique_ptr<PictureRows> open_streamed_png(const QString& path);

} // namespace converter
