/*
 * Holds the shared font pool, created on the first call.
 */
#include "engine/text/font_pool.h"

namespace converter {

FontPool& font_pool()
{
    static FontPool pool;
    return pool;
}

} // namespace converter
