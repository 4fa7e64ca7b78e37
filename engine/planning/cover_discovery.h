#pragma once

#include "engine/profiles.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace converter {

// The folder's picture files (extensions .jpg, .jpeg, .png in any letter case), in listing order.
QStringList list_image_files(const QString& folder);

// The picture beside the MP3 with the MP3's base name, or nothing.
std::optional<QString> find_matching_cover(const QString& mp3_file);

// The folder's common cover (cover, folder or album), or nothing.
std::optional<QString> find_common_cover(const QString& folder);

// A cover found for a song, and where it came from.
struct FoundCover {
    QString path;
    QString type; // COVER_TYPE_INDIVIDUAL, COVER_TYPE_COMMON or COVER_TYPE_EMBEDDED

    bool operator==(const FoundCover&) const = default;
};

// What a folder that cannot be listed means to find_cover.
enum class UnlistableFolder {
    Throws,        // the file-system error reaches the caller
    HoldsNoCovers, // the search goes on with the picture embedded in the MP3
};

// The song's cover in the one fixed order: the picture beside the MP3 with its base name, the
// folder's common cover, the picture embedded in the MP3 (extracted into the work area).
// Nothing when there is none: the standard cover is the caller's question. Throws when the
// work area cannot be created, and as `unlistable` says.
std::optional<FoundCover> find_cover(const QString& mp3_file,
                                     UnlistableFolder unlistable = UnlistableFolder::Throws);

} // namespace converter
