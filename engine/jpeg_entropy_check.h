#pragma once

#include <QtGlobal>

namespace converter {

// Whether the Huffman-coded data of every sequential scan of a JPEG holds well-formed blocks:
// known codes, DC differences within range, and no coefficient placed beyond the 64th of its
// block. libjpeg reads past a block that breaks these rules without a word, and only notices the
// bytes that the lost step leaves over before the next marker ("extraneous bytes"), which is
// also all it says of harmless stray bytes there; FFmpeg stops at such a block. Progressive and
// arithmetic-coded scans are not looked at. Slow (bit by bit), so kept for files whose decoding
// left bytes over.
bool sequential_scans_are_well_formed(const uchar* data, qint64 size);

} // namespace converter
