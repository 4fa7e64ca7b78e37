#pragma once

#include <QString>

#include <cstddef>

namespace converter {

// Largest PNG chunk, and largest sum of kept ancillary chunks, that a PNG decoder accepts. Far
// above any real cover's metadata; it keeps a crafted text or profile chunk from costing memory.
inline constexpr std::size_t PNG_CHUNK_LIMIT = std::size_t(64) * 1024 * 1024;

// What a full decode of a picture file found.
enum class DecodeVerdict {
    Clean,        // a JPEG or PNG whose every row decoded from real data
    Damaged,      // a JPEG or PNG that is cut short, holds corrupt data, or is too large
    NotJpegOrPng, // neither signature; left to whoever reads such files
};

// The one rule a cover passes before it is used, by a conversion and by the preview alike.
// The whole file is decoded row by row (nothing of the picture is kept). A cover is refused
// only when its pixels cannot be decoded to the last row: data cut short, a corrupt stream the
// decoder cannot get past, a critical PNG chunk with a wrong checksum (see is_intact_picture).
// Harmless oddities that every viewer reads past are accepted: an unknown JFIF version, stray
// bytes before a marker, a JPEG end marker missing after complete data, data after the end, an
// ancillary PNG chunk that is unknown or has a wrong checksum. A picture beyond
// MAX_PICTURE_PIXELS or MAX_PICTURE_SIDE is refused from its header, before any pixel is
// decoded. The format is decided by the content.
DecodeVerdict full_decode_verdict(const QString& path);

} // namespace converter
