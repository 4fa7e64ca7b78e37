#pragma once

// An album's sound is every song decoded by FFmpeg as the decoder gives it (an MP3's encoder delay
// and padding left out, as its LAME header says) and resampled to the video's sound: two channels
// of 32-bit floats at 44.1 kHz, the samples the AAC encoder takes. The songs' lengths in these
// sample frames place the panels and the chapters.

#include "engine/encoding/album_files.h"
#include "engine/encoding/tied_child.h"
#include "engine/errors.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

namespace converter {

inline constexpr qint64 BYTES_PER_SAMPLE_FRAME = 8; // two 32-bit floats

// FFmpeg's arguments for writing the song's first audio stream, decoded and resampled, to its
// standard output.
QStringList decoding_arguments(const QString& mp3_file);

// One song being decoded by FFmpeg, its messages written into a log file. Used on one thread.
class SongDecoder {
public:
    // Starts FFmpeg. Throws ConversionError when it cannot be started.
    SongDecoder(QString mp3_file, const QString& log_file);

    // What FFmpeg wrote since the last call (at most a megabyte), waiting up to wait_ms when
    // nothing is there yet; empty when nothing came.
    QByteArray read(int wait_ms);

    // Waits up to wait_ms for FFmpeg to write something (or end), reading nothing yet.
    void wait(int wait_ms);

    // FFmpeg has ended and everything it wrote was read.
    bool finished() const;

    // Once finished: whether FFmpeg decoded the whole song (exit code 0).
    bool succeeded() const;

    const QString& mp3_file() const { return mp3_file_; }

private:
    QString mp3_file_;
    TiedChild child_;
};

// The failure for a song that FFmpeg cannot decode: its file name and the end of FFmpeg's log.
ConversionError undecodable_song(const QString& mp3_file, const QString& log_file);

// The songs' lengths in sample frames, exactly as the decoder gives them, a few songs decoded at
// once. on_measured (may be empty) hears the number of songs measured so far. Throws
// ConversionError for a song that FFmpeg cannot decode or that has no sound (naming it), or for
// one whose decoder stalls; ConversionCancelled when cancel_event (may be null) is set.
std::vector<qint64> decoded_lengths(const QStringList& mp3_files, const std::atomic<bool>* cancel_event,
                                    const std::function<void(int measured)>& on_measured = {});

} // namespace converter
