// The cover's input rate ("-framerate 1") only makes FFmpeg decode and scale the still picture
// less often: the encoder must get the same frames as without it. These tests run the real FFmpeg
// with the engine's argument list and with the same list minus those two items.

#include "engine/ffmpeg_command.h"
#include "engine/info_panel.h"
#include "engine/profiles.h"
#include "support/fixtures.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <limits>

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

// The list without the cover's input rate, for the same files.
QStringList without_input_rate(QStringList arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("-framerate"));
    if (at >= 0 && at + 1 < arguments.size() && arguments.at(at + 1) == QLatin1String("1"))
        arguments.remove(at, 2);
    return arguments;
}

QString md5_of_video_stream(const QString& mp4)
{
    const RunResult r = run(system_ffmpeg(), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), mp4,
                                              QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-c"),
                                              QStringLiteral("copy"), QStringLiteral("-f"), QStringLiteral("md5"),
                                              QStringLiteral("-")});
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
    const QJsonArray streams = QJsonDocument::fromJson(r.out).object().value(QStringLiteral("streams")).toArray();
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
// infinite.
double psnr_between(const QString& a, const QString& b)
{
    const RunResult r = run(system_ffmpeg(), {QStringLiteral("-i"), a, QStringLiteral("-i"), b,
                                              QStringLiteral("-lavfi"), QStringLiteral("[0:v][1:v]psnr"),
                                              QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("PSNR .* average:(inf|[0-9.]+)")).match(QString::fromUtf8(r.err));
    if (!r.ok || !m.hasMatch())
        return -1;
    return m.captured(1) == QLatin1String("inf") ? std::numeric_limits<double>::infinity() : m.captured(1).toDouble();
}

class StillInputRateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mp3 = root.file(QStringLiteral("song.mp3"));
        cover = root.file(QStringLiteral("cover.jpg"));
        ASSERT_TRUE(make_mp3(mp3, 2.0));
        // Not square, so that the cover is scaled and padded on its way into the frame.
        ASSERT_TRUE(photo_like_picture(420, 300).save(cover, "JPEG", 90));
    }

    // Encodes the song with the engine's list and with the list without the input rate.
    void encode_both(const QString& profile_name, QString* with_rate, QString* without_rate)
    {
        const VideoProfile profile = get_profile(profile_name);
        const QString info = root.file(QStringLiteral("info_%1.png").arg(profile_name));
        create_info_image(info, QStringLiteral("夜明けの歌"), QStringLiteral("山田 花子"),
                          QStringLiteral("Unknown Album"), profile);
        *with_rate = root.file(QStringLiteral("with_%1.mp4").arg(profile_name));
        *without_rate = root.file(QStringLiteral("without_%1.mp4").arg(profile_name));
        const QStringList arguments = ffmpeg_arguments(profile, cover, info, mp3, *with_rate);
        QStringList old_arguments = without_input_rate(arguments);
        ASSERT_EQ(old_arguments.size(), arguments.size() - 2) << "the list has no cover input rate";
        old_arguments.last() = *without_rate;
        const RunResult with = run(system_ffmpeg(), arguments);
        ASSERT_TRUE(with.ok) << with.err.right(2000).toStdString();
        const RunResult without = run(system_ffmpeg(), old_arguments);
        ASSERT_TRUE(without.ok) << without.err.right(2000).toStdString();
    }

    TempFolder root;
    QString mp3;
    QString cover;
};

TEST_F(StillInputRateTest, FhdVideoStreamIsBitIdentical)
{
    QString with_rate, without_rate;
    ASSERT_NO_FATAL_FAILURE(encode_both(QStringLiteral("FHD"), &with_rate, &without_rate));
    const QString md5 = md5_of_video_stream(with_rate);
    ASSERT_FALSE(md5.isEmpty());
    EXPECT_EQ(md5, md5_of_video_stream(without_rate));
    const StreamTimes times = stream_times(with_rate);
    EXPECT_FALSE(times.video_frames.isEmpty());
    EXPECT_EQ(times, stream_times(without_rate));
}

// SD's rate control is not reproducible from one run to the next even with the same list, so
// "the same" means the same frames and durations and a picture that no eye can tell apart.
TEST_F(StillInputRateTest, SdVideoHasTheSameFramesAndPicture)
{
    QString with_rate, without_rate;
    ASSERT_NO_FATAL_FAILURE(encode_both(QStringLiteral("SD"), &with_rate, &without_rate));
    const StreamTimes times = stream_times(with_rate);
    EXPECT_FALSE(times.video_frames.isEmpty());
    EXPECT_EQ(times, stream_times(without_rate));
    EXPECT_GT(psnr_between(with_rate, without_rate), 60.0);
}

} // namespace
