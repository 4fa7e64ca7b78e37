#include "engine/song_tags.h"

#include <stdexcept>

namespace converter {

SongTags get_tags(const QString&) { throw std::logic_error("get_tags: not built yet"); }
std::optional<QString> extract_embedded_cover(const QString&)
{
    throw std::logic_error("extract_embedded_cover: not built yet");
}

}  // namespace converter
