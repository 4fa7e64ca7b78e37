#include "engine/preview_still.h"

#include <stdexcept>

namespace converter {

QString create_preview_image(const QString&, const QString&, const QString&)
{
    throw std::logic_error("create_preview_image: not built yet");
}

}  // namespace converter
