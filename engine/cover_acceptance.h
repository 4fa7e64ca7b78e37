#pragma once

#include <QString>

#include <cstddef>

namespace converter {

// Largest PNG chunk, and largest sum of kept ancillary chunks, that a PNG decoder accepts. Far
// above any real cover's metadata; it keeps a crafted text or profile chunk from costing memory.
inline constexpr std::size_t PNG_CHUNK_LIMIT = std::size_t(64) * 1024 * 1024;

// What a full decode of a picture file found.
enum class DecodeVerdict {
    Clean,        // a JPEG or PNG that decoded from its first to its last row without any complaint
    Damaged,      // a JPEG or PNG that is cut short, holds corrupt data, or is too large
    NotJpegOrPng, // neither signature; left to whoever reads such files
};

// The one rule a cover passes before it is used, by a conversion and by the preview alike.
// The whole file is decoded row by row (nothing of the picture is kept) and every error or
// warning of the decoder counts as damage: a cut-off file, corrupt compressed data, a chunk
// whose checksum does not match, a missing end marker (see is_intact_picture). A picture beyond
// MAX_PICTURE_PIXELS or MAX_PICTURE_SIDE is refused from its header, before any pixel is decoded. The format
// is decided by the content.
DecodeVerdict full_decode_verdict(const QString& path);

} // namespace converter
