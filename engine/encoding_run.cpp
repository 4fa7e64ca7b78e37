/*
 * Each entry point throws a std::logic_error naming itself; general_error_text reports that type
 * under the kind "Error", as no narrower case matches it.
 */
#include "engine/encoding_run.h"

#include <stdexcept>

namespace converter {

void validate_environment() { throw std::logic_error("validate_environment: not built yet"); }
void validate_single_files(const QString&, const QString&, const QString&)
{
    throw std::logic_error("validate_single_files: not built yet");
}
SongTags convert(const QString&, const QString&, const QString&, const QString&, const std::atomic<bool>*)
{
    throw std::logic_error("convert: not built yet");
}

}  // namespace converter
