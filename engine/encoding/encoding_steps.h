#pragma once

// The steps that every encoding run takes the same way, one song or a whole album: the checks of
// the cover and the output name, the output's lock, the end of FFmpeg's run and the rename of the
// finished video into place.

#include "engine/encoding/ffmpeg_process.h"
#include "engine/errors.h"
#include "engine/file_lock.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace converter {

// Throws ConversionError when the cover is missing or does not carry a picture's extension.
void validate_cover_path(const QString& cover_file);

// Throws ConversionError when the output does not end in ".mp4".
void validate_output_name(const QString& output_file);

// Throws ConversionError when the cover is no JPEG or PNG that decodes cleanly within the limits
// (a file that only carries a picture's extension, a damaged or oversized picture), before FFmpeg
// would meet it.
void check_cover_picture(const QString& cover_file);

void throw_if_cancelled(const std::atomic<bool>* cancel_event);

// Deletes the file if it exists, waiting a moment while another program holds it open
// (remove_work_file), and ignoring every failure; an empty path does nothing.
void remove_quietly(const QString& path);

// Runs an encoding. When it fails or is cancelled, the run's files are removed at once by
// remove_files, which returns the video when it could not be removed (another program held it
// open); such a video is named in what is thrown: in the ConversionCancelled's left_behind, at
// the end of a ConversionError's message, so that nobody looks for it in vain or believes it gone.
void run_naming_what_stays(const std::function<void()>& encoding,
                           const std::function<std::optional<QString>()>& remove_files);

// The run's hold on its output: one run at a time may write the temporary file and give the final
// name. A second run for the same output stops here (OutputInUse), before it touches anything,
// and names the lock file, so that a user can delete one that is truly stale.
HeldLock lock_output(const QString& output_file);

// How long FFmpeg may go without showing life (see set_stall_limit_for_testing).
std::chrono::milliseconds stall_limit();

// What follows FFmpeg's end: the failure messages with the end of its log, and for a complete
// MP4 the rename of the video into the output's place, while the lock is still ours. A finished
// video is kept even when the cancel flag was set meanwhile; any other end under the flag is a
// cancellation.
void finish_encoding(FfmpegProcess::End end, const QString& video, const QString& log_file,
                     const QString& output_file, const HeldLock& output_lock,
                     const std::atomic<bool>* cancel_event);

// The final check: the output exists after the rename.
void require_final_output(const QString& output_file);

// Renames a finished file into its place, replacing an existing one in one step, and waiting a
// moment while another program holds either file open; a failure is the save failure the user is
// told about.
void replace_by_rename(const QString& from, const QString& to);

// The failure to start FFmpeg or to save its video, keeping the cause.
ConversionError start_or_save_failure(std::exception_ptr cause);

// FFmpeg showed no life for the stall limit and was stopped: the message with the end of its log.
ConversionError stalled_failure(const QString& log_file);

// A headline with "%1" for the end of FFmpeg's log.
QString ffmpeg_message(const QString& headline, const QString& log_file);

} // namespace converter
