/*
 * Finds the cover for a single MP3 or folder, listing the folder anew on each call. The pictures
 * found go into a CoverIndex, which is asked for the song's own picture and for the common one.
 * find_cover() tries those two in that order, then the picture embedded in the MP3.
 */
#include "engine/planning/cover_discovery.h"

#include "engine/errors.h"
#include "engine/file_names.h"
#include "engine/planning/folder_listing.h"
#include "engine/profiles.h"
#include "engine/songs/song_tags.h"

#include <QFileInfo>

namespace converter {

QStringList list_image_files(const QString& folder)
{
    return picture_files(list_regular_files(folder));
}

std::optional<QString> find_matching_cover(const QString& mp3_file)
{
    const QFileInfo mp3(mp3_file);
    const CoverIndex index(list_image_files(mp3.path()));
    return index.find(split_file_name(mp3.fileName()).base);
}

std::optional<QString> find_common_cover(const QString& folder)
{
    return CoverIndex(list_image_files(folder)).common_cover();
}

std::optional<FoundCover> find_cover(const QString& mp3_file, UnlistableFolder unlistable)
{
    const QFileInfo mp3(mp3_file);
    std::optional<CoverIndex> index;
    try {
        index.emplace(list_image_files(mp3.path()));
    } catch (const FileSystemError&) {
        // When the caller tolerates an unlistable folder, the index stays unset and only the
        // embedded picture is left to try.
        if (unlistable == UnlistableFolder::Throws)
            throw;
    }
    if (index) {
        if (std::optional<QString> individual = index->find(split_file_name(mp3.fileName()).base))
            return FoundCover{*individual, COVER_TYPE_INDIVIDUAL};
        if (std::optional<QString> common = index->common_cover())
            return FoundCover{*common, COVER_TYPE_COMMON};
    }
    if (std::optional<QString> embedded = extract_embedded_cover(mp3_file))
        return FoundCover{*embedded, COVER_TYPE_EMBEDDED};
    return std::nullopt;
}

} // namespace converter
