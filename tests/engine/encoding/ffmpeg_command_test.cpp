// The cover is read once by a single-picture reader and repeated by the loop filter after its
// scaling, where the literal list reads it again for every frame ("-loop 1"): only the work
// changes, never the video. These tests run the real FFmpeg with the engine's argument list and
// with the literal list for the same files.

#include "engine/encoding/ffmpeg_command.h"
#include "engine/frame/info_panel.h"
#include "engine/profiles.h"
#include "support/fixtures.h"
#include "support/literal_ffmpeg_list.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace converter;
using namespace testing_support;

namespace {

struct RunResult {
    bool ok = false;
    QByteArray out;
    QByteArray err;
};

RunResult run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    RunResult result;
    result.ok = process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
                process.exitCode() == 0;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The MD5 of one stream of a file, copied out as it is coded.
QString md5_of_stream(const QString& mp4, const char* stream)
{
    const RunResult r =
        run(system_ffmpeg(),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), mp4, QStringLiteral("-map"),
             QString::fromLatin1(stream), QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
             QStringLiteral("md5"), QStringLiteral("-")});
    return r.ok ? QString::fromLatin1(r.out).trimmed() : QString();
}

struct StreamTimes {
    QString video_frames;
    QString video_duration;
    QString audio_duration;
    bool operator==(const StreamTimes&) const = default;
};

StreamTimes stream_times(const QString& mp4)
{
    const RunResult r =
        run(system_ffprobe(), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                               QStringLiteral("-of"), QStringLiteral("json"), mp4});
    StreamTimes times;
    const QJsonArray streams =
        QJsonDocument::fromJson(r.out).object().value(QStringLiteral("streams")).toArray();
    for (const QJsonValue& value : streams) {
        const QJsonObject stream = value.toObject();
        if (stream.value(QStringLiteral("codec_type")).toString() == QLatin1String("video")) {
            times.video_frames = stream.value(QStringLiteral("nb_frames")).toString();
            times.video_duration = stream.value(QStringLiteral("duration")).toString();
        } else {
            times.audio_duration = stream.value(QStringLiteral("duration")).toString();
        }
    }
    return times;
}

// FFmpeg's average PSNR of the luma and chroma planes between two videos; "inf" counts as
// infinite. The frames go to the null muxer as raw video: the Windows build's FFmpeg has no
// wrapped_avframe encoder, the null muxer's default.
double psnr_between(const QString& a, const QString& b)
{
    const RunResult r =
        run(system_ffmpeg(), {QStringLiteral("-i"), a, QStringLiteral("-i"), b, QStringLiteral("-lavfi"),
                              QStringLiteral("[0:v][1:v]psnr"), QStringLiteral("-c:v"), QStringLiteral("rawvideo"),
                              QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("PSNR .* average:(inf|[0-9.]+)")).match(QString::fromUtf8(r.err));
    if (!r.ok || !m.hasMatch())
        return -1;
    return m.captured(1) == QLatin1String("inf") ? std::numeric_limits<double>::infinity()
                                                 : m.captured(1).toDouble();
}

struct CoverCase {
    const char* name;
    QImage picture;
    const char* format;
};

// A non-square photo-like JPEG (scaled and padded on its way into the frame), a PNG with
// transparency, and a grey JPEG.
std::vector<CoverCase> cover_cases()
{
    QImage transparent = photo_like_picture(300, 420).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < transparent.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(transparent.scanLine(y));
        for (int x = 0; x < transparent.width(); ++x)
            line[x] = (line[x] & 0x00ffffffu) | (quint32((x + y) % 256) << 24);
    }
    return {{"non-square.jpg", photo_like_picture(420, 300), "JPEG"},
            {"transparent.png", transparent, "PNG"},
            {"grey.jpg", photo_like_picture(500, 500).convertToFormat(QImage::Format_Grayscale8), "JPEG"}};
}

class SingleReadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mp3 = root.file(QStringLiteral("song.mp3"));
        ASSERT_TRUE(make_mp3(mp3, 2.0));
    }

    // Encodes the song with the engine's list and with the literal list.
    void encode_both(const QString& profile_name, const CoverCase& c, QString* engine_list, QString* literal)
    {
        const QString cover = root.file(QString::fromLatin1(c.name));
        ASSERT_TRUE(c.picture.save(cover, c.format, 90));
        const VideoProfile profile = get_profile(profile_name);
        const QString info = root.file(QStringLiteral("info_%1.png").arg(profile_name));
        create_info_image(info, QStringLiteral("夜明けの歌"), QStringLiteral("山田 花子"),
                          QStringLiteral("Unknown Album"), profile);
        *engine_list = root.file(QStringLiteral("engine_%1_%2.mp4").arg(profile_name, QLatin1String(c.name)));
        *literal = root.file(QStringLiteral("literal_%1_%2.mp4").arg(profile_name, QLatin1String(c.name)));
        const QStringList arguments = ffmpeg_arguments(profile, cover, info, mp3, *engine_list);
        QStringList literal_arguments = literal_ffmpeg_list(arguments);
        ASSERT_TRUE(literal_arguments.contains(QStringLiteral("-loop")));
        literal_arguments.last() = *literal;
        const RunResult with = run(system_ffmpeg(), arguments);
        ASSERT_TRUE(with.ok) << with.err.right(2000).toStdString();
        const RunResult without = run(system_ffmpeg(), literal_arguments);
        ASSERT_TRUE(without.ok) << without.err.right(2000).toStdString();
    }

    TempFolder root;
    QString mp3;
};

TEST_F(SingleReadTest, FhdVideoIsBitIdenticalToTheLiteralList)
{
    for (const CoverCase& c : cover_cases()) {
        SCOPED_TRACE(c.name);
        QString engine_list, literal;
        ASSERT_NO_FATAL_FAILURE(encode_both(QStringLiteral("FHD"), c, &engine_list, &literal));
        const QString video = md5_of_stream(engine_list, "0:v");
        ASSERT_FALSE(video.isEmpty());
        EXPECT_EQ(video, md5_of_stream(literal, "0:v"));
        EXPECT_EQ(md5_of_stream(engine_list, "0:a"), md5_of_stream(literal, "0:a"));
        const StreamTimes times = stream_times(engine_list);
        EXPECT_FALSE(times.video_frames.isEmpty());
        EXPECT_EQ(times, stream_times(literal));
    }
}

// SD's rate control is not reproducible from one run to the next even with the same list, so
// "the same" means the same frames and durations and a picture that no eye can tell apart.
TEST_F(SingleReadTest, SdVideoHasTheSameFramesAndPicture)
{
    for (const CoverCase& c : cover_cases()) {
        SCOPED_TRACE(c.name);
        QString engine_list, literal;
        ASSERT_NO_FATAL_FAILURE(encode_both(QStringLiteral("SD"), c, &engine_list, &literal));
        const StreamTimes times = stream_times(engine_list);
        EXPECT_FALSE(times.video_frames.isEmpty());
        EXPECT_EQ(times, stream_times(literal));
        EXPECT_GT(psnr_between(engine_list, literal), 60.0);
    }
}

// Below the cover check, a picture that FFmpeg cannot decode ends FFmpeg with a failure: it is
// read once, where the literal list's looping reader would try it again for ever.
TEST(SingleRead, UndecodableCoverEndsFfmpegWithAFailure)
{
    TempFolder root;
    const QString mp3 = root.file(QStringLiteral("song.mp3"));
    ASSERT_TRUE(make_mp3(mp3, 2.0));
    const QString cover = root.file(QStringLiteral("cover.jpg"));
    QByteArray garbage("\xff\xd8\xff", 3);
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919 + 13) % 251));
    ASSERT_TRUE(write_bytes(cover, garbage));
    const VideoProfile profile = get_profile(QStringLiteral("FHD"));
    const QString info = root.file(QStringLiteral("info.png"));
    create_info_image(info, QStringLiteral("題"), QStringLiteral("歌手"), QStringLiteral("盤"), profile);
    const QStringList arguments =
        ffmpeg_arguments(profile, cover, info, mp3, root.file(QStringLiteral("out.mp4")));
    ASSERT_EQ(arguments.at(arguments.indexOf(cover) - 2), QStringLiteral("jpeg_pipe"));

    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(system_ffmpeg(), arguments);
    // A guard against a hang, not a measure of speed.
    const bool ended = ffmpeg.waitForFinished(120000);
    if (!ended) {
        ffmpeg.kill();
        ffmpeg.waitForFinished();
    }
    ASSERT_TRUE(ended) << "FFmpeg still ran after two minutes";
    EXPECT_FALSE(ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0);
}

} // namespace
