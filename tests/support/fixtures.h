#pragma once

// Test media made at run time: short MP3s from the real FFmpeg, pictures from QImage.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace testing_support {

// Path of the system FFmpeg and ffprobe found when the build was configured.
QString system_ffmpeg();
QString system_ffprobe();

// Writes an MP3 of a sine tone (44.1 kHz stereo). Returns false when FFmpeg failed.
bool make_mp3(const QString& path, double seconds = 1.0);

// Writes two seconds of a sine tone in another audio kind that real collections keep under an
// ".mp3" name: "mp2" (MPEG audio layer 2), "aac" (AAC in ADTS) or "wav" (16-bit PCM).
bool make_other_audio_kind(const QString& path, const QString& kind);

// A copy of a ready-made one-second MP3 (made once per test program): much faster than
// running FFmpeg for every fixture.
bool copy_sample_mp3(const QString& path);

// Writes a picture of the given size and colour; the format follows the extension
// (.jpg/.jpeg write JPEG, anything else PNG unless format is given).
bool write_picture(const QString& path, int width, int height, const QColor& color = QColor(200, 40, 40),
                   const char* format = nullptr);

// A picture with smooth gradients and some detail, closer to a photo than a flat fill (so JPEG
// and PNG sizes and decoding times are realistic).
QImage photo_like_picture(int width, int height);

// A picture of random colours, the same for the same seed: the hardest kind for a decoder and
// a scaler, and one where every pixel counts.
QImage noise_picture(int width, int height, quint32 seed);

// The picture encoded in memory in the given format (quality -1: the format's default).
QByteArray encoded_picture(const QImage& image, const char* format, int quality = -1);

// The smallest file that passes for a complete MP4: an "ftyp" box and an empty "moov" box.
QByteArray tiny_mp4();

// A shell command for fake FFmpeg scripts that writes tiny_mp4() to target (shell syntax, for
// example "\"$last\"").
QByteArray write_tiny_mp4_command(const QByteArray& target);

#ifdef Q_OS_WIN
// Windows runs no shell script: the stand-in program (windows/stand_in_ffmpeg.cpp) is copied to
// path (".exe" added when missing) with the steps it takes. Returns the program's path.
QString write_stand_in_ffmpeg(const QString& path, const QByteArray& steps);
#endif

// The videos that FFmpeg is writing, or left unfinished, for outputs in the folder: they lie in the
// process folders of its work area ("temp/process_*/ffmpeg_*.mp4").
QStringList unfinished_videos(const QString& output_folder);

// The video FFmpeg writes for the song when this process converts it into the output folder.
QString unfinished_video(const QString& output_folder, const QString& mp3);

// Writes raw bytes to a file, creating parent folders.
bool write_bytes(const QString& path, const QByteArray& bytes);

QByteArray read_bytes(const QString& path);

// A temporary folder that is removed with everything in it when the object goes away.
class TempFolder {
public:
    TempFolder();
    QString path() const { return dir_.path(); }
    QString file(const QString& relative) const { return dir_.filePath(relative); }

private:
    QTemporaryDir dir_;
};

} // namespace testing_support
