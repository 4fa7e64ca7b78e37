// One video of a whole album with the real FFmpeg: songs of every kind an album holds (LAME
// MP3s at 44.1 kHz, 48 kHz and mono 22.05 kHz) joined without a gap, each song's panel from its
// first frame, chapters and the tracklist.

#include "engine/app_paths.h"
#include "engine/encoding/album_run.h"
#include "engine/errors.h"
#include "engine/frame/preview_still.h"
#include "engine/planning/album_planning.h"
#include "engine/work_area.h"
#include "support/fixtures.h"
#include "support/tagging.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

using namespace converter;
using namespace testing_support;

namespace {

constexpr qint64 RATE = ALBUM_SAMPLE_RATE;

QByteArray run_ffmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.setStandardInputFile(QProcess::nullDevice());
    ffmpeg.start(system_ffmpeg(), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                              QStringLiteral("error")} +
                                      arguments);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return {};
    return ffmpeg.readAllStandardOutput();
}

// A LAME MP3 of a steady tone: its encoder delay and padding are in its LAME header.
bool make_lame_mp3(const QString& path, double seconds, int rate, int channels, int frequency)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    run_ffmpeg(
        {QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=%1:sample_rate=%2:duration=%3").arg(frequency).arg(rate).arg(seconds),
         QStringLiteral("-ac"), QString::number(channels), QStringLiteral("-c:a"),
         QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("128k"), path});
    return QFileInfo(path).size() > 0;
}

// The sound of a file as two channels of floats at 44.1 kHz, decoded by FFmpeg.
std::vector<float> decoded_sound(const QString& file)
{
    const QByteArray bytes = run_ffmpeg({QStringLiteral("-i"), file, QStringLiteral("-map"),
                                         QStringLiteral("0:a:0"), QStringLiteral("-ac"), QStringLiteral("2"),
                                         QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-f"),
                                         QStringLiteral("f32le"), QStringLiteral("pipe:1")});
    std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / sizeof(float));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    return samples;
}

QJsonObject probe(const QString& file)
{
    QProcess ffprobe;
    ffprobe.start(system_ffprobe(),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                   QStringLiteral("-show_chapters"), QStringLiteral("-of"), QStringLiteral("json"), file});
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
}

QJsonObject stream_of_type(const QJsonObject& facts, const QString& type)
{
    for (const QJsonValue& stream : facts.value(QStringLiteral("streams")).toArray()) {
        if (stream.toObject().value(QStringLiteral("codec_type")).toString() == type)
            return stream.toObject();
    }
    return {};
}

// The frames of the video with these numbers, in order, as RGB pictures.
std::vector<QImage> frames(const QString& video, const std::vector<qint64>& numbers, const QString& folder)
{
    QStringList wanted;
    for (const qint64 n : numbers)
        wanted.append(QStringLiteral("eq(n\\,%1)").arg(n));
    const QString pattern = QDir(folder).filePath(QStringLiteral("frame_%03d.png"));
    run_ffmpeg({QStringLiteral("-y"), QStringLiteral("-i"), video, QStringLiteral("-vf"),
                QStringLiteral("select='%1'").arg(wanted.join(u'+')), QStringLiteral("-vsync"),
                QStringLiteral("0"), pattern});
    std::vector<QImage> images;
    for (std::size_t i = 1; i <= numbers.size(); ++i)
        images.push_back(
            QImage(QDir(folder).filePath(QStringLiteral("frame_%1.png").arg(i, 3, 10, QLatin1Char('0'))))
                .convertToFormat(QImage::Format_RGB888));
    return images;
}

QImage right_half(const QImage& frame)
{
    return frame.copy(frame.width() / 2, 0, frame.width() / 2, frame.height());
}

// The largest mean difference of any 24 x 24 block of two pictures of one size: small for the
// same picture through the encoder, large where one shows text the other does not.
double largest_block_difference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 1e9;
    constexpr int BLOCK = 24;
    double largest = 0;
    for (int by = 0; by + BLOCK <= a.height(); by += BLOCK) {
        for (int bx = 0; bx + BLOCK <= a.width(); bx += BLOCK) {
            qint64 sum = 0;
            for (int y = by; y < by + BLOCK; ++y) {
                const uchar* row_a = a.constScanLine(y) + bx * 3;
                const uchar* row_b = b.constScanLine(y) + bx * 3;
                for (int x = 0; x < BLOCK * 3; ++x)
                    sum += std::abs(int(row_a[x]) - int(row_b[x]));
            }
            largest = std::max(largest, double(sum) / (BLOCK * BLOCK * 3));
        }
    }
    return largest;
}

class AlbumRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef Q_OS_WIN
        GTEST_SKIP() << "the SDK's FFmpeg writes no MP3 and no PNG";
#endif
        album = root.file(QStringLiteral("アルバム"));
        output = root.file(QStringLiteral("out/アルバム_album_FHD.mp4"));
    }

    void TearDown() override
    {
        cleanup_temp_files();
    }

    // Nothing of a run is left: no video, no tracklist, no lock, no intermediate file.
    void expect_no_leftovers(const QString& folder) const
    {
        QStringList left;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            left << it.next();
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    }

    TempFolder root;
    QString album;
    QString output;
};

} // namespace

TEST_F(AlbumRunTest, SongsJoinWithoutGapsUnderTheirOwnPanelsAndChapters)
{
    struct Song {
        const char* name;
        double seconds;
        int rate;
        int channels;
        int frequency;
        const char* title;
    };
    // Out of name order on purpose: the track numbers decide.
    const Song songs[] = {
        {"b.mp3", 1.3, 44100, 2, 330, "夜明けの歌 — 44.1 kHz"},
        {"a.mp3", 1.2, 48000, 2, 550, "Second: forty-eight kilohertz, a title long enough for two lines"},
        {"c.mp3", 1.4, 22050, 1, 770, "Mono"},
    };
    int track_number = 1;
    for (const Song& song : songs) {
        const QString path = QDir(album).filePath(QString::fromUtf8(song.name));
        ASSERT_TRUE(make_lame_mp3(path, song.seconds, song.rate, song.channels, song.frequency));
        Id3Tag tag;
        tag.title = {QString::fromUtf8(song.title)};
        tag.artist = {QStringLiteral("Artist %1").arg(track_number)};
        tag.album = {QStringLiteral("四季")};
        tag.raw_latin1_frames = {{"TRCK", QByteArray::number(track_number++)}};
        ASSERT_TRUE(write_id3v2_tag(path, tag));
    }
    ASSERT_TRUE(
        write_picture(QDir(album).filePath(QStringLiteral("cover.jpg")), 500, 400, QColor(30, 160, 90)));

    AlbumPlan plan = plan_album(album);
    measure_album(plan);
    ASSERT_EQ(plan.tracks.size(), 3u);
    // The decoder leaves LAME's delay and padding out: every song is exactly as long as it was
    // made, whatever its rate and channels.
    std::vector<qint64> starts;
    qint64 sum = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(plan.tracks[i].length, std::llround(songs[i].seconds * RATE)) << songs[i].name;
        EXPECT_EQ(plan.tracks[i].start, sum);
        starts.push_back(sum);
        sum += plan.tracks[i].length;
    }

    std::vector<qint64> reported;
    convert_album(plan.tracks, album_cover_file(plan, QStringLiteral("FHD")), output, QStringLiteral("FHD"),
                  plan.album_name, nullptr, [&](qint64 encoded) { reported.push_back(encoded); });
    ASSERT_TRUE(QFileInfo(output).isFile());
    cleanup_temp_files();
    expect_no_leftovers(root.file(QStringLiteral("out/temp")));
    ASSERT_FALSE(reported.empty());
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    // FFmpeg names the furthest time of any stream: the picture runs a little ahead of the sound.
    EXPECT_GE(reported.back(), sum / 2);

    // One AAC stream exactly as long as the songs together, and one chapter per song, titled
    // with its TITLE, starting at its first sample to the millisecond.
    const QJsonObject facts = probe(output);
    const QJsonObject audio = stream_of_type(facts, QStringLiteral("audio"));
    EXPECT_EQ(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
    EXPECT_EQ(audio.value(QStringLiteral("duration_ts")).toInteger(), sum);
    int audio_streams = 0;
    for (const QJsonValue& stream : facts.value(QStringLiteral("streams")).toArray())
        audio_streams +=
            stream.toObject().value(QStringLiteral("codec_type")).toString() == QLatin1String("audio");
    EXPECT_EQ(audio_streams, 1);
    const QJsonArray chapters = facts.value(QStringLiteral("chapters")).toArray();
    ASSERT_EQ(chapters.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject chapter = chapters[i].toObject();
        EXPECT_NEAR(chapter.value(QStringLiteral("start_time")).toString().toDouble(),
                    double(starts[i]) / RATE, 0.0005);
        EXPECT_EQ(chapter.value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString(),
                  QString::fromUtf8(songs[i].title));
    }

    // No silence where one song meets the next: every 5 ms around each join carries the tones.
    const std::vector<float> sound = decoded_sound(output);
    ASSERT_GE(qint64(sound.size()), sum * 2);
    for (const qint64 join : {starts[1], starts[2]}) {
        for (qint64 from = join - 1323; from < join + 1323; from += 220) {
            double energy = 0;
            for (qint64 s = from; s < from + 220; ++s)
                energy += double(sound[std::size_t(s * 2)]) * sound[std::size_t(s * 2)];
            EXPECT_GT(std::sqrt(energy / 220), 0.02) << "join " << join << " at " << from;
        }
    }

    // One second into each song, the right half is the song's own preview still's right half;
    // the panel changes exactly at the first frame at or after the song's first sample.
    std::vector<QImage> stills;
    for (const AlbumTrack& track : plan.tracks) {
        set_temp_directory(root.file(QStringLiteral("previews")));
        stills.push_back(right_half(
            QImage(create_preview_image(track.mp3_file, album_cover_file(plan, QStringLiteral("FHD")),
                                        QStringLiteral("FHD")))
                .convertToFormat(QImage::Format_RGB888)));
    }
    std::vector<qint64> wanted;
    for (int i = 0; i < 3; ++i)
        wanted.push_back(first_frame_at_or_after(starts[i]) + 30);
    for (int i = 1; i < 3; ++i) {
        wanted.push_back(first_frame_at_or_after(starts[i]) - 1);
        wanted.push_back(first_frame_at_or_after(starts[i]));
    }
    const QString frame_folder = root.file(QStringLiteral("frames"));
    ASSERT_TRUE(QDir().mkpath(frame_folder));
    std::vector<QImage> shown = frames(output, wanted, frame_folder);
    // The frames come in the video's order: one second into song 1, the frame before song 2, its
    // first frame, one second into it, and so on.
    std::sort(wanted.begin(), wanted.end());
    const auto shown_at = [&](qint64 frame) {
        return right_half(
            shown[std::size_t(std::find(wanted.begin(), wanted.end(), frame) - wanted.begin())]);
    };
    for (int i = 0; i < 3; ++i) {
        const QImage second_in = shown_at(first_frame_at_or_after(starts[i]) + 30);
        EXPECT_LT(largest_block_difference(second_in, stills[i]), 24) << "song " << i;
        for (int other = 0; other < 3; ++other) {
            if (other != i) {
                EXPECT_GT(largest_block_difference(second_in, stills[other]), 40) << i << " vs " << other;
            }
        }
    }
    for (int i = 1; i < 3; ++i) {
        EXPECT_LT(largest_block_difference(shown_at(first_frame_at_or_after(starts[i]) - 1), stills[i - 1]),
                  24);
        EXPECT_LT(largest_block_difference(shown_at(first_frame_at_or_after(starts[i])), stills[i]), 24);
    }

    // The tracklist beside the video.
    const QString tracklist = root.file(QStringLiteral("out/アルバム_album_FHD_tracklist.txt"));
    EXPECT_EQ(QString::fromUtf8(read_bytes(tracklist)),
              QStringLiteral("四季\n\n0:00 %1\n0:01 %2\n0:02 %3\n")
                  .arg(QString::fromUtf8(songs[0].title), QString::fromUtf8(songs[1].title),
                       QString::fromUtf8(songs[2].title)));
}

TEST_F(AlbumRunTest, SongThatFailsWhileEncodingIsNamedAndLeavesTheExistingVideo)
{
    for (const char* name : {"1.mp3", "2.mp3", "3.mp3"})
        ASSERT_TRUE(copy_sample_mp3(QDir(album).filePath(QString::fromUtf8(name))));
    AlbumPlan plan = plan_album(album, AlbumOptions{std::nullopt, true});
    measure_album(plan);
    // The second song is damaged after it was measured.
    ASSERT_TRUE(write_bytes(QDir(album).filePath(QStringLiteral("2.mp3")), QByteArray(5000, 'z')));
    ASSERT_TRUE(write_bytes(output, "an older album video"));
    const QString tracklist = tracklist_path(output);
    ASSERT_TRUE(write_bytes(tracklist, "an older tracklist"));

    QString message;
    try {
        convert_album(plan.tracks, album_cover_file(plan, QStringLiteral("SD")), output, QStringLiteral("SD"),
                      plan.album_name);
    } catch (const ConversionError& error) {
        message = error.message();
    }
    EXPECT_TRUE(message.startsWith(QStringLiteral("次のMP3の音声を読み込めませんでした。\n2.mp3\n\n")))
        << message.toStdString();
    EXPECT_EQ(read_bytes(output), QByteArray("an older album video"));
    EXPECT_EQ(read_bytes(tracklist), QByteArray("an older tracklist"));
    EXPECT_FALSE(QFileInfo::exists(output + QStringLiteral(".__converting__.lock")));
    cleanup_temp_files();
    expect_no_leftovers(root.file(QStringLiteral("out/temp")));
}

TEST_F(AlbumRunTest, VideoThatCannotBeRemovedIsNamed)
{
    // Songs long enough that FFmpeg reports progress, where the cancel comes, well before it
    // could finish the whole album, however slow this process runs.
    for (const char* name : {"1.mp3", "2.mp3", "3.mp3"})
        ASSERT_TRUE(make_mp3(QDir(album).filePath(QString::fromUtf8(name)), 30.0));
    AlbumPlan plan = plan_album(album, AlbumOptions{std::nullopt, true});
    measure_album(plan);
    const QString cover = album_cover_file(plan, QStringLiteral("SD"));
    // Another program holds the unfinished video open for longer than the run waits.
    set_temp_directory(QFileInfo(output).path());
    const QString video = ffmpeg_output_path(absolute_path(output));
    set_file_removal_for_testing([&](const QString& path) { return path != video && QFile::remove(path); });

    for (const bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "failed");
        if (!cancelled) { // the second song is damaged after it was measured
            ASSERT_TRUE(write_bytes(QDir(album).filePath(QStringLiteral("2.mp3")), QByteArray(5000, 'z')));
        }
        std::atomic<bool> cancel{false};
        QStringList left_behind;
        QString message;
        try {
            convert_album(plan.tracks, cover, output, QStringLiteral("SD"), plan.album_name, &cancel,
                          [&](qint64) { cancel = cancelled; });
            ADD_FAILURE() << "the album video was made";
        } catch (const ConversionCancelled& cancellation) {
            left_behind = cancellation.left_behind();
        } catch (const ConversionError& error) {
            message = error.message();
        }
        EXPECT_TRUE(QFileInfo::exists(video));
        if (cancelled) {
            EXPECT_EQ(left_behind, QStringList{video});
        } else {
            EXPECT_TRUE(message.startsWith(QStringLiteral("次のMP3の音声を読み込めませんでした。\n2.mp3\n\n")));
            EXPECT_TRUE(message.endsWith(QStringLiteral("\n\n一時MP4ファイルを削除できませんでした。"
                                                         "ほかのプログラムが使用している可能性があります。\n") +
                                         QDir::toNativeSeparators(video)))
                << message.toStdString();
        }
        // The run's other files went all the same, and no video took the output's place.
        QStringList others;
        QDirIterator it(QFileInfo(video).path(), QDir::Files | QDir::Hidden);
        while (it.hasNext())
            if (const QString file = it.next(); file != video)
                others << file;
        EXPECT_TRUE(others.isEmpty()) << others.join(u' ').toStdString();
        EXPECT_FALSE(QFileInfo::exists(output));
        EXPECT_FALSE(QFileInfo::exists(tracklist_path(output)));
    }
    set_file_removal_for_testing({});
}
