#pragma once

#include "engine/song_tags.h"

#include <QString>

#include <atomic>

namespace converter {

// Throws ConversionError when FFmpeg is not an existing regular file.
void validate_environment();

// Throws ConversionError at the first failed check of the three paths.
void validate_single_files(const QString& mp3_file, const QString& cover_file, const QString& output_file);

// Converts one MP3 with its cover into output_file through FFmpeg and returns the tags it
// showed. An existing output is replaced only when FFmpeg succeeded. Polls cancel_event (may be
// null) and throws ConversionCancelled when it is set; throws ConversionError for the failures
// the user can act on and a general error for untranslated file-system failures.
// Runs on a worker thread.
SongTags convert(const QString& mp3_file, const QString& cover_file, const QString& output_file,
                 const QString& profile_name, const std::atomic<bool>* cancel_event = nullptr);

} // namespace converter
