#pragma once

#include "engine/songs/track_numbers.h"

#include <QString>

#include <vector>

namespace converter {

// Natural order of file names: compared case-folded, with each run of decimal digits taken as
// its number, so that "2" comes before "10". Names that this finds equal ("01", "1") keep their
// case-folded order.
bool natural_name_less(const QString& a, const QString& b);

// A song of an album with its place as its tag says.
struct AlbumEntry {
    QString mp3_file;
    TrackPosition position;
};

// The album's playing order: songs with a track number first, by disc number (none counts as
// disc 1), then track number, then file name; then the songs without a track number, by file
// name. File names in natural order. Stable: entries equal in all of this keep their order.
std::vector<AlbumEntry> album_order(std::vector<AlbumEntry> songs);

} // namespace converter
