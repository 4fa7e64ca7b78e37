#include "engine/planning/cover_discovery.h"

#include "engine/file_names.h"
#include "engine/planning/folder_listing.h"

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

} // namespace converter
