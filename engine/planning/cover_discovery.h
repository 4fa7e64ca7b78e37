#pragma once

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

} // namespace converter
