#pragma once

#include <QString>

#include <optional>

namespace converter {

struct SongTags {
    QString title;
    QString artist;
    QString album;

    bool operator==(const SongTags&) const = default;
};

// Title, artist and album of an MP3, with their defaults where a text is missing. Never throws.
SongTags get_tags(const QString& mp3_file);

// Writes the MP3's embedded picture (front cover first, else the first picture) into the work
// area and returns its path, or nothing when the MP3 has no usable picture. Throws only when
// the work area cannot be created.
std::optional<QString> extract_embedded_cover(const QString& mp3_file);

// Whether extract_embedded_cover would find a usable picture; writes nothing.
bool has_embedded_cover(const QString& mp3_file);

} // namespace converter
