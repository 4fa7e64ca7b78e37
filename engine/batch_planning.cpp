/*
 * Throws std::logic_error from build_batch_items without looking at the arguments.
 */
#include "engine/batch_planning.h"

#include <stdexcept>

namespace converter {

BatchPlan build_batch_items(const QString&, const QString&, const QString&, bool)
{
    throw std::logic_error("build_batch_items: not built yet");
}

}  // namespace converter
