/*
 * Throws std::logic_error on each call; the arguments go unused and no image is written.
 */
#include "engine/info_panel.h"

#include <stdexcept>

namespace converter {

void create_info_image(const QString&, const QString&, const QString&, const QString&, const VideoProfile&)
{
    throw std::logic_error("create_info_image: not built yet");
}

}  // namespace converter
