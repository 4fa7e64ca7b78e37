/*
 * Both cover lookups and the image listing throw std::logic_error on every call, whatever the
 * argument, so none of them returns a value.
 */
#include "engine/cover_discovery.h"

#include <stdexcept>

namespace converter {

QStringList list_image_files(const QString&) { throw std::logic_error("list_image_files: not built yet"); }
std::optional<QString> find_matching_cover(const QString&)
{
    throw std::logic_error("find_matching_cover: not built yet");
}
std::optional<QString> find_common_cover(const QString&)
{
    throw std::logic_error("find_common_cover: not built yet");
}

}  // namespace converter
