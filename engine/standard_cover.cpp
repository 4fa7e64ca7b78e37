/*
 * Throws std::logic_error on every call, without reading either argument.
 */
#include "engine/standard_cover.h"

#include <stdexcept>

namespace converter {

QString create_standard_cover(const QString&, const QString&)
{
    throw std::logic_error("create_standard_cover: not built yet");
}

}  // namespace converter
