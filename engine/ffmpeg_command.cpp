#include "engine/ffmpeg_command.h"

namespace converter {
namespace {

// FFmpeg's picture reader takes some names for a pattern and then misses the one file meant:
// a name with exactly one number field ("%d", "%03d") for a numbered sequence of files, and a name
// with a "%" before one of "*?[]{}" for a wildcard. "%%" stands for a plain "%" in both. This
// follows the reader's own test, so that a name it would read as one file ("50%.png") is left
// alone.
bool has_number_pattern(const QString& path)
{
    int number_fields = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path.at(i) != u'%')
            continue;
        qsizetype j = i + 1;
        while (j < path.size() && path.at(j).isDigit())
            ++j;
        if (j == path.size())
            return false;
        if (path.at(j) == u'd')
            ++number_fields;
        else if (path.at(j) != u'%')
            return false;
        i = j;
    }
    return number_fields == 1;
}

bool has_wildcard_pattern(const QString& path)
{
    for (qsizetype i = 0; i + 1 < path.size(); ++i) {
        if (path.at(i) != u'%')
            continue;
        const QChar next = path.at(i + 1);
        if (next == u'%')
            ++i;
        else if (QStringView(u"*?[]{}").contains(next))
            return true;
    }
    return false;
}

// "-i" with a picture. Pattern matching is switched off only for a name that needs it: for
// other names FFmpeg may choose a reader that does not know the option and would refuse it.
QStringList picture_input(const QString& path)
{
    if (has_number_pattern(path) || has_wildcard_pattern(path))
        return {QStringLiteral("-pattern_type"), QStringLiteral("none"), QStringLiteral("-i"), path};
    return {QStringLiteral("-i"), path};
}

} // namespace

QString filter_graph(const VideoProfile& profile)
{
    return QStringLiteral("[0:v]scale=%1:%1:force_original_aspect_ratio=decrease,"
                          "pad=%1:%1:(ow-iw)/2:(oh-ih)/2:black,"
                          "pad=%2:%3:(ow-iw)/2:%4:black,setsar=1[left];"
                          "[1:v]scale=%2:%3,setsar=1[right];"
                          "[left][right]hstack=inputs=2,format=yuv420p[v]")
        .arg(profile.cover_size)
        .arg(profile.panel_width)
        .arg(profile.height)
        .arg(profile.cover_vertical_margin());
}

QStringList ffmpeg_arguments(const VideoProfile& profile, const QString& cover_file,
                             const QString& info_image, const QString& mp3_file, const QString& output_file)
{
    // One option with its value per line, in the order FFmpeg is given them.
    // clang-format off
    QStringList arguments{
        QStringLiteral("-y"),
        QStringLiteral("-loop"), QStringLiteral("1"),
        // The looped cover's reader hands the filter graph one picture a second instead of one
        // per frame: "-r 30" repeats it for the encoder, which gets exactly the frames it got
        // before, but the picture is decoded and scaled thirty times less often.
        QStringLiteral("-framerate"), QStringLiteral("1"),
    };
    arguments << picture_input(cover_file) << picture_input(info_image);
    arguments << QStringList{
        QStringLiteral("-i"), mp3_file,
        QStringLiteral("-filter_complex"), filter_graph(profile),
        QStringLiteral("-map"), QStringLiteral("[v]"),
        QStringLiteral("-map"), QStringLiteral("2:a:0"),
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

} // namespace converter
