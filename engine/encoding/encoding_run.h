#pragma once

#include "engine/songs/song_tags.h"

#include <QString>

#include <atomic>
#include <chrono>

namespace converter {

// Throws ConversionError when FFmpeg is not an existing regular file.
void validate_environment();

// Throws the font's ConversionError (the message names the file) when FONT_FILE is missing or
// cannot be read as a font: what a batch checks once before its first song.
void validate_font();

// Throws ConversionError at the first failed check of the three paths.
void validate_single_files(const QString& mp3_file, const QString& cover_file, const QString& output_file);

// Converts one MP3 with its cover into output_file through FFmpeg and returns the tags it
// showed. An existing output is replaced only by a complete MP4 after FFmpeg succeeded. The run
// holds a lock on its output throughout: a second run for the same output, in this process or
// another, fails at once and touches nothing. An FFmpeg that shows no new frame for a minute is
// stopped and the run fails. Checks cancel_event (may be null) between its steps and while
// FFmpeg runs, and throws ConversionCancelled when it is set, also when FFmpeg has ended by
// then; throws ConversionError for the failures the user can act on and a general error for
// untranslated file-system failures. A video of the run that could not be removed (another
// program held it open) is named: in the ConversionCancelled's left_behind, at the end of a
// ConversionError's message. Runs on a worker thread.
SongTags convert(const QString& mp3_file, const QString& cover_file, const QString& output_file,
                 const QString& profile_name, const std::atomic<bool>* cancel_event = nullptr);

// Test seam: how long FFmpeg may go without a new frame; zero or less restores the minute.
void set_stall_limit_for_testing(std::chrono::milliseconds limit);

} // namespace converter
