#include "engine/encoding/ffmpeg_command.h"

#include "engine/encoding/album_files.h"
#include "engine/encoding/song_decoding.h"
#include "engine/pictures/picture_check.h"

#include <QFile>

namespace converter {
namespace {

// FFmpeg's single-picture readers: they read the one file named, whatever its name holds ("%d",
// "%[", "%１"), where the pattern-aware image reader would take some names for a numbered or
// wildcard sequence. Chosen by the file's signature, never by its name; the info panel is
// always our own PNG.
QString picture_reader(const QString& path)
{
    QFile file(path);
    const bool jpeg =
        file.open(QIODevice::ReadOnly) && sniff_picture_format(file.peek(8)) == PictureFormat::Jpeg;
    return jpeg ? QStringLiteral("jpeg_pipe") : QStringLiteral("png_pipe");
}

// The left half: the cover read once, fitted into its square and repeated.
QString cover_graph(const VideoProfile& profile)
{
    return QStringLiteral("[0:v]scale=%1:%1:force_original_aspect_ratio=decrease,"
                          "pad=%1:%1:(ow-iw)/2:(oh-ih)/2:black,"
                          "pad=%2:%3:(ow-iw)/2:%4:black,setsar=1,loop=loop=-1:size=1[left];")
        .arg(profile.cover_size)
        .arg(profile.panel_width)
        .arg(profile.height)
        .arg(profile.cover_vertical_margin());
}

// The reading of the cover: once, as one picture a second.
QStringList cover_input(const QString& cover_file)
{
    // The cover's timestamps advance one second per picture; "-r 30" gives the encoder the same
    // thirty frames a second as a cover read thirty times a second would.
    return {QStringLiteral("-framerate"), QStringLiteral("1"),  QStringLiteral("-f"),
            picture_reader(cover_file),   QStringLiteral("-i"), cover_file};
}

// Everything after the inputs and the graph: the encoders with their options and the output.
QStringList encoding_options(const VideoProfile& profile, const QString& audio_stream,
                             const QString& output_file)
{
    // One option with its value per line, in the order FFmpeg is given them.
    // clang-format off
    QStringList arguments{
        QStringLiteral("-map"), QStringLiteral("[v]"),
        QStringLiteral("-map"), audio_stream,
        QStringLiteral("-c:v"), QStringLiteral("libx264"),
        QStringLiteral("-preset"), QStringLiteral("medium"),
        QStringLiteral("-tune"), QStringLiteral("stillimage"),
        QStringLiteral("-r"), QStringLiteral("30"),
    };
    if (profile.is_sd()) {
        arguments << QStringLiteral("-profile:v") << QStringLiteral("baseline")
                  << QStringLiteral("-level:v") << QStringLiteral("3.0")
                  << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
                  << QStringLiteral("-b:v") << QStringLiteral("2000k")
                  << QStringLiteral("-maxrate") << QStringLiteral("4000k")
                  << QStringLiteral("-bufsize") << QStringLiteral("8000k")
                  << QStringLiteral("-tag:v") << QStringLiteral("avc1");
    } else {
        arguments << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    }
    arguments << QStringLiteral("-c:a") << QStringLiteral("aac")
              << QStringLiteral("-profile:a") << QStringLiteral("aac_low")
              << QStringLiteral("-b:a") << QStringLiteral("192k")
              << QStringLiteral("-ar") << QStringLiteral("44100")
              << QStringLiteral("-ac") << QStringLiteral("2")
              << QStringLiteral("-movflags") << QStringLiteral("+faststart")
              << QStringLiteral("-shortest")
              // With -shortest alone the still picture runs on for the encoder's look-ahead,
              // over a second past the end of the song; the muxer's own flag, with interleaving
              // deep enough to see both streams, ends the file with the sound.
              << QStringLiteral("-fflags") << QStringLiteral("+shortest")
              << QStringLiteral("-max_interleave_delta") << QStringLiteral("100M")
              << output_file;
    // clang-format on
    return arguments;
}

// Progress as key=value lines on standard output, where nothing else is written: the watchdog
// reads it there, not from the log, which also lists the song's tags and paths.
const QStringList PROGRESS_CHANNEL{QStringLiteral("-progress"), QStringLiteral("pipe:1")};

} // namespace

QString filter_graph(const VideoProfile& profile)
{
    // The cover is read once; the loop filter repeats it after it has been scaled and padded,
    // so that a picture of any size is decoded and scaled once per song.
    return cover_graph(profile) + QStringLiteral("[1:v]scale=%1:%2,setsar=1[right];"
                                                 "[left][right]hstack=inputs=2,format=yuv420p[v]")
                                      .arg(profile.panel_width)
                                      .arg(profile.height);
}

QString album_filter_graph(const VideoProfile& profile)
{
    // The panels come at the frames where they start, and the cover once a second: "fps" turns
    // what stands side by side into every frame, each showing what started at or before it.
    return cover_graph(profile) + QStringLiteral("[1:v]scale=%1:%2,setsar=1[right];"
                                                 "[left][right]hstack=inputs=2,fps=%3,format=yuv420p[v]")
                                      .arg(profile.panel_width)
                                      .arg(profile.height)
                                      .arg(VIDEO_FRAMES_PER_SECOND);
}

QStringList ffmpeg_arguments(const VideoProfile& profile, const QString& cover_file,
                             const QString& info_image, const QString& mp3_file, const QString& output_file)
{
    // clang-format off
    return QStringList{QStringLiteral("-y")} + PROGRESS_CHANNEL + cover_input(cover_file) + QStringList{
        QStringLiteral("-f"), QStringLiteral("png_pipe"), QStringLiteral("-i"), info_image,
        QStringLiteral("-i"), mp3_file,
        QStringLiteral("-filter_complex"), filter_graph(profile),
    } + encoding_options(profile, QStringLiteral("2:a:0"), output_file);
    // clang-format on
}

QStringList album_ffmpeg_arguments(const VideoProfile& profile, const QString& cover_file,
                                   const QString& panel_list, const QString& chapters_file,
                                   const QString& output_file)
{
    // clang-format off
    return QStringList{QStringLiteral("-y")} + PROGRESS_CHANNEL + cover_input(cover_file) + QStringList{
        // The list names our own panels beside it, each with the frame rate that counts its time.
        QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
        QStringLiteral("-i"), panel_list,
        QStringLiteral("-f"), QStringLiteral("f32le"),
        QStringLiteral("-ar"), QString::number(ALBUM_SAMPLE_RATE),
        QStringLiteral("-ac"), QString::number(ALBUM_CHANNELS),
        QStringLiteral("-i"), QStringLiteral("pipe:0"),
        QStringLiteral("-f"), QStringLiteral("ffmetadata"), QStringLiteral("-i"), chapters_file,
        QStringLiteral("-filter_complex"), album_filter_graph(profile),
        QStringLiteral("-map_chapters"), QStringLiteral("3"),
    } + encoding_options(profile, QStringLiteral("2:a:0"), output_file);
    // clang-format on
}

} // namespace converter
