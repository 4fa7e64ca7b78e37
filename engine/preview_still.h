#pragma once

#include "engine/png_writer.h"

#include <QString>

#include <atomic>

namespace converter {

// Composes the video's still frame (cover left, info panel right) as a PNG in the work area and
// returns its path. The PNG is stored uncompressed for a quick look on this machine unless
// deflate says otherwise. Throws ConversionError, or ConversionCancelled when cancel_event (may
// be null) is found set between the steps.
QString create_preview_image(const QString& mp3_file, const QString& cover_file, const QString& profile_name,
                             const std::atomic<bool>* cancel_event = nullptr,
                             PngDeflate deflate = PngDeflate::Stored);

} // namespace converter
