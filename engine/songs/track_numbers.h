#pragma once

#include <QString>

#include <optional>

namespace converter {

// Where a song stands on its album, as its tag says.
struct TrackPosition {
    std::optional<int> disc;  // TPOS
    std::optional<int> track; // TRCK, else the ID3v1 track number

    bool operator==(const TrackPosition&) const = default;
};

// The number of a TRCK or TPOS text: "3", "03" and "3/12" are 3 (blanks around it allowed, digits
// of any script). Nothing for an empty text, one that is no number ("A1", "3a", "/12") or one
// longer than six digits.
std::optional<int> parse_position_number(const QString& text);

// The song's disc and track numbers; nothing where the tag has none. Never throws.
TrackPosition get_track_position(const QString& mp3_file);

} // namespace converter
