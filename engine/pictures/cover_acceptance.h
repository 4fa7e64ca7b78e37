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
// The file's structure is walked (see has_intact_structure) and the whole picture decoded row
// by row with libjpeg or libspng (nothing of it is kept). An error refuses the picture, and so
// does a JPEG warning that means made-up pixels (corrupt or missing entropy-coded data). What
// libjpeg only warns about and reads past (an unknown JFIF version, stray bytes before a marker,
// an end marker missing after complete data), and JPEGs of a kind libjpeg does not decode
// (arithmetic coding, 12-bit samples, lossless), are left to the bundled FFmpeg, which reads the
// cover for the video: it is asked to decode the picture, and any complaint of its refuses it.
// Harmless oddities of PNGs (data after the end, an ancillary chunk that is unknown or has a
// wrong checksum) pass. A picture beyond MAX_PICTURE_PIXELS or MAX_PICTURE_SIDE is refused from
// its header, before any pixel is decoded. The format is decided by the content. The file is
// read through a handle, never mapped: one that shrinks meanwhile is refused as cut short.
DecodeVerdict full_decode_verdict(const QString& path);

// Whether the bundled FFmpeg decodes the JPEG's picture without a complaint, read the way a
// conversion reads its cover. False when FFmpeg cannot be run or takes longer than half a minute.
bool ffmpeg_decodes_jpeg(const QString& path);

} // namespace converter
