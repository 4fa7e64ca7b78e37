// The texts an album video is made from: FFmpeg's list of panels, the chapters, the tracklist.

#include "engine/encoding/album_files.h"
#include "engine/encoding/ffmpeg_command.h"
#include "engine/profiles.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace converter;

namespace {

constexpr qint64 RATE = ALBUM_SAMPLE_RATE;

AlbumTrack track(const QString& title, qint64 length)
{
    AlbumTrack t;
    t.mp3_file = title + QStringLiteral(".mp3");
    t.tags = {title, QStringLiteral("Artist"), QStringLiteral("Album")};
    t.length = length;
    return t;
}

std::vector<AlbumTrack> placed(std::vector<AlbumTrack> tracks)
{
    place_tracks(tracks);
    return tracks;
}

} // namespace

TEST(AlbumFilesTest, PanelSwitchesAtTheFirstFrameAtOrAfterTheSongsFirstSample)
{
    // 44 100 samples a second, 30 frames: a frame every 1 470 samples.
    const struct {
        qint64 sample;
        qint64 frame;
    } cases[] = {{0, 0},
                 {1, 1},
                 {1469, 1},
                 {1470, 1},
                 {1471, 2},
                 {101430, 69},
                 {44100LL * 3600 * 12, 30LL * 3600 * 12}};
    for (const auto& c : cases)
        EXPECT_EQ(first_frame_at_or_after(c.sample), c.frame) << c.sample;
}

TEST(AlbumFilesTest, PanelListStartsEachPanelOnItsOwnFrame)
{
    // The second song starts exactly on frame 69, the third between frames 119 and 120; the
    // fourth starts within the same frame as the fifth and is never shown.
    const std::vector<AlbumTrack> tracks = placed(
        {track(QStringLiteral("a"), 101430), track(QStringLiteral("b"), 74000),
         track(QStringLiteral("c"), 2000), track(QStringLiteral("d"), 10), track(QStringLiteral("e"), RATE)});
    const QString text =
        panel_list_text(tracks, {QStringLiteral("p1"), QStringLiteral("p2"), QStringLiteral("p3"),
                                 QStringLiteral("p4"), QStringLiteral("p5")});
    // a: frames 0..68; b: from 69 (start 101430); c: from 120 (175430); d: 177430, frame 121,
    // like e (177440): left out.
    EXPECT_EQ(text, QStringLiteral("ffconcat version 1.0\n"
                                   "file p1\noption framerate 30\nduration 2.300000\n"
                                   "file p2\noption framerate 30\nduration 1.700000\n"
                                   "file p3\noption framerate 30\nduration 0.033333\n"
                                   "file p5\noption framerate 30\n"))
        << text.toStdString();
}

TEST(AlbumFilesTest, PanelDurationsAddUpToTheFramesOwnMicroseconds)
{
    // A third of a second is no whole number of microseconds: each start is its frame's own
    // microsecond, so the durations may differ by one but never drift.
    std::vector<AlbumTrack> tracks;
    for (int i = 0; i < 7; ++i)
        tracks.push_back(track(QStringLiteral("t%1").arg(i), RATE / 3));
    tracks = placed(tracks);
    QStringList names;
    for (int i = 0; i < 7; ++i)
        names.append(QStringLiteral("p%1").arg(i));
    const QStringList lines = panel_list_text(tracks, names).split(u'\n');
    qint64 start_us = 0;
    int panel = 0;
    for (const QString& line : lines) {
        if (!line.startsWith(QStringLiteral("duration ")))
            continue;
        ++panel;
        const QStringList parts = line.mid(9).split(u'.');
        start_us += parts[0].toLongLong() * 1000000 + parts[1].toLongLong();
        EXPECT_EQ(start_us, (panel * 10 * 1000000LL + 15) / 30) << line.toStdString();
    }
    EXPECT_EQ(panel, 6);
}

TEST(AlbumFilesTest, ChaptersStartAtEachSongsFirstSampleWithItsTitle)
{
    std::vector<AlbumTrack> tracks =
        placed({track(QStringLiteral("Intro"), 57330), track(QStringLiteral("A=B; #1 \\ ok"), 1000),
                track(QStringLiteral("二行の\nタイトル"), 2000)});
    EXPECT_EQ(chapters_text(tracks),
              QStringLiteral(";FFMETADATA1\n"
                             "[CHAPTER]\nTIMEBASE=1/44100\nSTART=0\nEND=57330\ntitle=Intro\n"
                             "[CHAPTER]\nTIMEBASE=1/44100\nSTART=57330\nEND=58330\n"
                             "title=A\\=B\\; \\#1 \\\\ ok\n"
                             "[CHAPTER]\nTIMEBASE=1/44100\nSTART=58330\nEND=60330\n"
                             "title=二行の タイトル\n"));
}

TEST(AlbumFilesTest, TracklistIsWhatVideoSitesTurnIntoChapterLinks)
{
    // Lengths in whole seconds plus a little: the timestamps are the seconds played so far.
    const std::vector<AlbumTrack> tracks = placed({
        track(QStringLiteral("夜明け"), 185 * RATE + 20000),  // 0:00
        track(QStringLiteral("Second Song"), 59 * 60 * RATE), // 3:05
        track(QStringLiteral("Past the hour"), 10 * RATE),    // 1:02:05
        track(QStringLiteral("Last\ttab"), RATE),             // 1:02:15
    });
    EXPECT_EQ(tracklist_text(QStringLiteral("四季 / Album"), tracks), QStringLiteral("四季 / Album\n\n"
                                                                                     "0:00 夜明け\n"
                                                                                     "3:05 Second Song\n"
                                                                                     "1:02:05 Past the hour\n"
                                                                                     "1:02:15 Last tab\n"));
    // Without a heading the first line is the first song at 0:00; line ends as asked.
    EXPECT_EQ(tracklist_text(QString(), {tracks.front()}, QStringLiteral("\r\n")),
              QStringLiteral("0:00 夜明け\r\n"));

    const struct {
        qint64 seconds;
        const char* text;
    } stamps[] = {{0, "0:00"},     {59, "0:59"},      {61, "1:01"},
                  {3599, "59:59"}, {3600, "1:00:00"}, {43200, "12:00:00"}};
    for (const auto& s : stamps)
        EXPECT_EQ(timestamp_text(s.seconds), QString::fromUtf8(s.text));
}

TEST(AlbumFilesTest, AlbumIsEncodedWithTheOptionsOfASingleSong)
{
    for (const char* name : {"FHD", "SD"}) {
        const VideoProfile profile = get_profile(QString::fromLatin1(name));
        const QStringList single =
            ffmpeg_arguments(profile, QStringLiteral("/c.png"), QStringLiteral("/i.png"),
                             QStringLiteral("/s.mp3"), QStringLiteral("/o.mp4"));
        const QStringList album =
            album_ffmpeg_arguments(profile, QStringLiteral("/c.png"), QStringLiteral("/p.txt"),
                                   QStringLiteral("/ch.txt"), QStringLiteral("/o.mp4"));
        // Everything from the maps on: encoders, their options, faststart and the end of the sound.
        const auto tail = [](const QStringList& arguments) {
            return arguments.mid(arguments.indexOf(QStringLiteral("[v]")) - 1);
        };
        EXPECT_EQ(tail(album), tail(single)) << name;
        EXPECT_EQ(album.mid(0, 9), single.mid(0, 9)) << name; // -y, progress, the cover read once
        EXPECT_TRUE(album_filter_graph(profile).startsWith(filter_graph(profile).section(u';', 0, 0)));
    }
}
