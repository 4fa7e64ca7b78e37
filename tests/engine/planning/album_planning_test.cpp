// An album's plan: the songs' order from their tags and names, the cover, and the limits.

#include "engine/app_paths.h"
#include "engine/encoding/song_decoding.h"
#include "engine/errors.h"
#include "engine/planning/album_order.h"
#include "engine/planning/album_planning.h"
#include "engine/profiles.h"
#include "engine/songs/track_numbers.h"
#include "engine/work_area.h"
#include "support/fixtures.h"
#include "support/tagging.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace converter;
using namespace testing_support;

namespace {

// Reduces tracks to bare file names in plan order, so an order can be checked in one comparison
// without the temporary folder's path.
QStringList names_of(const std::vector<AlbumTrack>& tracks)
{
    QStringList names;
    for (const AlbumTrack& track : tracks)
        names.append(QFileInfo(track.mp3_file).fileName());
    return names;
}

// Returns the message of the ConversionError that the call throws, or a null string when it
// returns normally. A null QString equals QString(), so a test can also use this to check that
// nothing was refused. Other exception types pass through and fail the test.
QString error_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ConversionError& error) {
        return error.message();
    }
    return {};
}

// A one-second MP3 with the given TRCK and TPOS texts (none when empty) and title.
bool make_song(const QString& path, const QByteArray& track, const QByteArray& disc = {},
               const QString& title = {}, const QByteArray& picture = {})
{
    if (!copy_sample_mp3(path))
        return false;
    // The numbers go in as raw frames, so the planner has to parse texts such as "3/12" itself. An
    // empty argument adds no frame at all, which is a different case from a frame with an empty
    // text.
    Id3Tag tag;
    if (!title.isEmpty())
        tag.title = {title};
    if (!track.isEmpty())
        tag.raw_latin1_frames.append({"TRCK", track});
    if (!disc.isEmpty())
        tag.raw_latin1_frames.append({"TPOS", disc});
    // The MIME type is fixed, so callers have to pass JPEG bytes.
    if (!picture.isEmpty())
        tag.pictures = {{PICTURE_FRONT_COVER, QStringLiteral("image/jpeg"), picture, {}}};
    return write_id3v2_tag(path, tag);
}

// Each test gets a fresh folder. TearDown runs before that folder is destroyed and clears the work
// area, where covers taken out of songs or drawn by a test would otherwise stay for the next one.
class AlbumPlanningTest : public ::testing::Test {
protected:
    void TearDown() override { cleanup_temp_files(); }

    // Only forms a path and creates nothing, so it also serves for names that must not exist and
    // for subfolders such as "art/mine.jpg".
    QString song(const QString& name) const { return QDir(folder.path()).filePath(name); }

    TempFolder folder;
};

} // namespace

TEST(AlbumOrderTest, TrackAndDiscNumbersAreReadAsTaggersWriteThem)
{
    // Only the part before the slash counts, blanks around it are ignored and full-width digits
    // are read like ASCII ones. Zero is a real number, distinct from no number. A letter, sign or
    // decimal point makes the whole text unusable rather than yielding its leading digits: "3a" is
    // not 3.
    const struct {
        const char* text;
        std::optional<int> number;
    } cases[] = {{"3", 3},
                 {"3/12", 3},
                 {" 03 ", 3},
                 {"3 / 12", 3},
                 {"０７", 7},
                 {"0", 0},
                 {"", std::nullopt},
                 {"A1", std::nullopt},
                 {"3a", std::nullopt},
                 {"/12", std::nullopt},
                 {"-1", std::nullopt},
                 {"1234567", std::nullopt},
                 {"1.5", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(parse_position_number(QString::fromUtf8(c.text)), c.number) << c.text;
}

TEST(AlbumOrderTest, NaturalOrderOfFileNames)
{
    // Runs of digits compare by value, so 2 comes before 10 although "1" sorts before "2" as text.
    // Letter case is ignored. When the values are equal, as in "01 x" and "1 x", the leading zero
    // decides, so different names still get a fixed order.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {{"2.mp3", "10.mp3"},
                 {"Track 2.mp3", "track 10.mp3"},
                 {"a.mp3", "B.mp3"},
                 {"track9b.mp3", "track10a.mp3"},
                 {"track10a.mp3", "track10b.mp3"},
                 {"01 x.mp3", "1 x.mp3"},
                 {"disc1-9.mp3", "disc1-10.mp3"},
                 {"２.mp3", "１０.mp3"},
                 {"x.mp3", "x1.mp3"}};
    for (const auto& c : cases) {
        const QString before = QString::fromUtf8(c.before);
        const QString after = QString::fromUtf8(c.after);
        // Both directions are checked because a sort needs a strict order: a comparison that held
        // both ways would make std::sort's behaviour undefined.
        EXPECT_TRUE(natural_name_less(before, after)) << c.before << " < " << c.after;
        EXPECT_FALSE(natural_name_less(after, before)) << c.after << " < " << c.before;
    }
}

TEST(AlbumOrderTest, DiscThenTrackThenSongsWithoutNumbersByName)
{
    // The disc comes before the track here, in the same order as TrackPosition's fields.
    const auto entry = [](const char* name, std::optional<int> disc, std::optional<int> track) {
        return AlbumEntry{QString::fromUtf8(name), TrackPosition{disc, track}};
    };
    // As (disc, track) the numbered songs are z (1,1), a and c (1,2), e (1,10) and b (2,1), and
    // they come first in that order. The songs without a track number follow in natural name
    // order: 2 y, 10 x, d.
    const std::vector<AlbumEntry> ordered = album_order({
        entry("b.mp3", 2, 1),
        entry("10 x.mp3", std::nullopt, std::nullopt),
        entry("c.mp3", 1, 2),
        entry("d.mp3", 3, std::nullopt), // a disc without a track number counts for nothing
        entry("a.mp3", 1, 2),            // the same place as c.mp3: the name decides
        entry("z.mp3", std::nullopt, 1), // no disc number: disc 1
        entry("2 y.mp3", std::nullopt, std::nullopt),
        entry("e.mp3", 1, 10),
    });
    QStringList names;
    for (const AlbumEntry& e : ordered)
        names.append(e.mp3_file);
    EXPECT_EQ(names,
              (QStringList{"z.mp3", "a.mp3", "c.mp3", "e.mp3", "b.mp3", "2 y.mp3", "10 x.mp3", "d.mp3"}));
}

TEST_F(AlbumPlanningTest, OrderComesFromTheTagsAndTheNames)
{
    // File names alone would give 01, 02, 03, 10, 9.
    ASSERT_TRUE(make_song(song("01.mp3"), "3/12", {}, QStringLiteral("Third")));
    ASSERT_TRUE(make_song(song("02.mp3"), "1", "1/2", QStringLiteral("First")));
    ASSERT_TRUE(make_song(song("03.mp3"), "1", "2/2", QStringLiteral("Disc two")));
    ASSERT_TRUE(copy_sample_mp3(song("10.mp3")));
    ASSERT_TRUE(copy_sample_mp3(song("9.mp3")));
    // Without tags these two have no track number, so they go behind the numbered songs, and the
    // natural order puts 9 before 10.
    ASSERT_TRUE(strip_tags(song("10.mp3")) && strip_tags(song("9.mp3")));
    ASSERT_TRUE(write_picture(song("notes.jpg"), 10, 10)); // no common cover, not a song

    const AlbumPlan plan = plan_album(folder.path());
    // 02 is disc 1, track 1. 01 has no disc number and counts as disc 1, track 3. 03 is track 1
    // too, but on disc 2, so it comes third.
    EXPECT_EQ(names_of(plan.tracks), (QStringList{"02.mp3", "01.mp3", "03.mp3", "9.mp3", "10.mp3"}));
    EXPECT_EQ(plan.tracks[0].tags.title, QStringLiteral("First"));
    // A song without a title tag takes its file name without the extension as its title.
    EXPECT_EQ(plan.tracks[3].tags.title, QStringLiteral("9"));
    for (const AlbumTrack& track : plan.tracks)
        EXPECT_EQ(track.length, 0);                            // nothing decoded yet
    EXPECT_EQ(plan.album_name, QDir(folder.path()).dirName()); // no ALBUM tag: the folder's name
}

TEST_F(AlbumPlanningTest, CoverIsTheUsersThenTheCommonThenTheFirstEmbeddedThenTheStandard)
{
    // Kept so that the extracted cover can be compared byte for byte: the embedded picture must
    // come out unchanged, not encoded again.
    const QByteArray jpeg = picture_bytes(50, 50, "JPEG");
    // In order b (no picture), a, c (both with one): a's picture is the album's.
    ASSERT_TRUE(make_song(song("b.mp3"), "1"));
    ASSERT_TRUE(make_song(song("a.mp3"), "2", {}, {}, jpeg));
    ASSERT_TRUE(make_song(song("c.mp3"), "3", {}, {}, picture_bytes(60, 60, "JPEG")));
    ASSERT_TRUE(write_picture(song("b.jpg"), 20, 20)); // a song's own picture is no album cover

    AlbumPlan plan = plan_album(folder.path());
    ASSERT_TRUE(plan.cover);
    EXPECT_EQ(plan.cover->type, COVER_TYPE_EMBEDDED);
    EXPECT_EQ(QFileInfo(plan.cover->file).fileName(), QStringLiteral("a.mp3"));
    const QString extracted = album_cover_file(plan, QStringLiteral("FHD"));
    EXPECT_EQ(read_bytes(extracted), jpeg);

    // The name matches a common cover whatever its letter case, and from now on it outranks the
    // picture embedded in a.mp3.
    ASSERT_TRUE(write_picture(song("Folder.PNG"), 30, 30));
    plan = plan_album(folder.path());
    ASSERT_TRUE(plan.cover);
    EXPECT_EQ(plan.cover->type, COVER_TYPE_COMMON);
    // A cover that is already a file is used where it lies; the returned path is the user's own
    // file, not a copy.
    EXPECT_EQ(album_cover_file(plan, QStringLiteral("FHD")), song("Folder.PNG"));

    const QString own = song("art/mine.jpg");
    ASSERT_TRUE(write_picture(own, 30, 30));
    // The chosen picture wins over Folder.PNG, which is still there, and it may lie outside the
    // album's folder itself. The second option is the permission for the standard cover.
    plan = plan_album(folder.path(), AlbumOptions{own, false});
    ASSERT_TRUE(plan.cover);
    EXPECT_EQ(plan.cover->type, COVER_TYPE_CHOSEN);
    EXPECT_EQ(plan.cover->file, own);
}

TEST_F(AlbumPlanningTest, AlbumWithoutPicturesGetsTheStandardCoverOnlyWhenAllowed)
{
    ASSERT_TRUE(copy_sample_mp3(song("one.mp3")));
    Id3Tag tag;
    // Only one of the two songs carries an album tag, and that is enough to name the album instead
    // of the folder.
    tag.album = {QStringLiteral("四季の歌")};
    tag.raw_latin1_frames = {{"TRCK", "1"}};
    ASSERT_TRUE(write_id3v2_tag(song("one.mp3"), tag));
    ASSERT_TRUE(make_song(song("two.mp3"), "2"));

    // Having no cover is no error at this point: the plan is still made and its cover is left
    // empty.
    EXPECT_FALSE(plan_album(folder.path()).cover);
    const AlbumPlan plan = plan_album(folder.path(), AlbumOptions{std::nullopt, true});
    ASSERT_TRUE(plan.cover);
    EXPECT_EQ(plan.cover->type, COVER_TYPE_STANDARD);
    EXPECT_EQ(plan.album_name, QStringLiteral("四季の歌"));
    // The standard cover is drawn for the requested profile: a square of 360 pixels for SD.
    const QImage cover(album_cover_file(plan, QStringLiteral("SD")));
    EXPECT_EQ(cover.size(), QSize(360, 360));
}

TEST_F(AlbumPlanningTest, FoldersThatMakeNoAlbum)
{
    EXPECT_EQ(error_of([&] { plan_album(song("missing")); }),
              QStringLiteral("入力フォルダーが見つかりません。"));
    // The folder now exists and isn't empty, but a picture alone must still lead to the message
    // about missing MP3s.
    ASSERT_TRUE(write_picture(song("cover.jpg"), 10, 10));
    EXPECT_EQ(error_of([&] { plan_album(folder.path()); }),
              QStringLiteral("入力フォルダーにMP3ファイルがありません。"));

    // Counted before any song is read: empty files will do.
    for (int i = 1; i <= MAX_ALBUM_SONGS; ++i)
        ASSERT_TRUE(write_bytes(song(QStringLiteral("%1.mp3").arg(i)), {}));
    // The limit is inclusive: exactly MAX_ALBUM_SONGS songs are accepted.
    EXPECT_EQ(plan_album(folder.path()).tracks.size(), std::size_t(MAX_ALBUM_SONGS));
    // The upper-case extension counts as a song too, which makes 1,001 and crosses the limit by
    // one.
    ASSERT_TRUE(write_bytes(song(QStringLiteral("extra.MP3")), {}));
    EXPECT_EQ(
        error_of([&] { plan_album(folder.path()); }),
        QStringLiteral(
            "アルバム動画にまとめられるのは1,000曲までです。\nこのフォルダーには1,001曲のMP3があります。"));
}

TEST_F(AlbumPlanningTest, TwelveHoursAtMost)
{
    // Lengths are counted in samples, so the limit can be tested to the sample.
    const qint64 twelve_hours = 12LL * 3600 * ALBUM_SAMPLE_RATE;
    EXPECT_EQ(error_of([&] { check_album_length(twelve_hours); }), QString());
    // A single sample too many is shown as a full second, 12:00:01. Rounded down it would read
    // 12:00:00, the very length that is allowed.
    EXPECT_EQ(error_of([&] { check_album_length(twelve_hours + 1); }),
              QStringLiteral("アルバム動画にまとめられるのは12時間までです。\nこのフォルダーのMP3は合わせて12"
                             ":00:01あります。"));
}

TEST_F(AlbumPlanningTest, SongThatCannotBeDecodedIsNamed)
{
    ASSERT_TRUE(make_song(song("01 good.mp3"), "1"));
    // Planning accepts these bytes, since it doesn't decode. The failure belongs to measure_album,
    // which has to name the file.
    ASSERT_TRUE(write_bytes(song("02 壊れた曲.mp3"), QByteArray(4000, 'x')));
    ASSERT_TRUE(make_song(song("03 good.mp3"), "3"));
    AlbumPlan plan = plan_album(folder.path());
    const QString message = error_of([&] { measure_album(plan); });
    // Only the start is compared: the heading, the song's name and the blank line. What follows is
    // left open.
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("次のMP3の音声を読み込めませんでした。\n02 壊れた曲.mp3\n\n")))
        << message.toStdString();

    // Without it, every song is measured and placed one after another.
    ASSERT_TRUE(QFile::remove(song("02 壊れた曲.mp3")));
    // The earlier plan still lists the removed file, so a new one is needed.
    plan = plan_album(folder.path());
    int reported = 0;
    // The callback receives the number of songs measured so far; the variable keeps the last
    // report, which must be the total.
    measure_album(plan, nullptr, [&](int measured) { reported = measured; });
    EXPECT_EQ(reported, 2);
    EXPECT_EQ(plan.tracks[0].length, ALBUM_SAMPLE_RATE); // the one-second sample song
    // The second song starts exactly where the first ends, with no gap, so the album is two
    // seconds long.
    EXPECT_EQ(plan.tracks[1].start, plan.tracks[0].length);
    EXPECT_EQ(album_length(plan), 2 * ALBUM_SAMPLE_RATE);
}

TEST_F(AlbumPlanningTest, CancelFlagStopsTheMeasuring)
{
    ASSERT_TRUE(make_song(song("one.mp3"), "1"));
    AlbumPlan plan = plan_album(folder.path());
    // The flag is already set before either call, so both planning and measuring have to check it
    // even for a single song.
    const std::atomic<bool> cancel{true};
    EXPECT_THROW(measure_album(plan, &cancel), ConversionCancelled);
    EXPECT_THROW(plan_album(folder.path(), {}, &cancel), ConversionCancelled);
}
