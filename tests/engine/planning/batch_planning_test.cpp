/*
 * Plans real temporary folders with build_batch_items and checks which songs become items, which
 * cover and output path each one gets, and which songs are reported as missing a cover. Where a
 * picture file settles the cover, the songs are plain bytes with an MP3 name; where the tags
 * matter, they are copies of a sample MP3. Planning only looks: an embedded picture is written out
 * later, by extract_item_cover. The FFmpeg path, the font path and the work area are shared by the
 * whole process, so the fixture resets them after each test.
 */
#include "engine/app_paths.h"
#include "engine/encoding/encoding_run.h"
#include "engine/errors.h"
#include "engine/planning/batch_planning.h"
#include "engine/work_area.h"
#include "support/fixtures.h"
#include "support/tagging.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

// GoogleTest finds this through argument-dependent lookup, which searches QString's own namespace,
// the global one. Inside the unnamed namespace below it would not be found.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace converter;
using testing_support::TempFolder;

namespace {

QString name_of(const QString& path)
{
    return QFileInfo(path).fileName();
}

QStringList names_of(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names.append(name_of(path));
    return names;
}

// A song file the planner only looks at by name.
void touch(const QString& path)
{
    // ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper; the
    // test itself goes on.
    ASSERT_TRUE(testing_support::write_bytes(path, QByteArray("not really audio")));
}

void song_with_embedded_cover(const QString& path)
{
    ASSERT_TRUE(testing_support::copy_sample_mp3(path));
    // The tags are removed before the picture is embedded, so the song carries this one picture
    // and nothing from the sample.
    ASSERT_TRUE(testing_support::strip_tags(path));
    ASSERT_TRUE(testing_support::embed_cover(path, testing_support::picture_bytes(64, 64, "JPEG")));
}

void song_without_picture(const QString& path)
{
    ASSERT_TRUE(testing_support::copy_sample_mp3(path));
    ASSERT_TRUE(testing_support::strip_tags(path));
}

// The output folder doesn't exist, which is fine because planning only forms paths in it. A plan
// that succeeds gives "(no error)", so an expected failure that doesn't happen shows up as a
// readable mismatch.
QString planning_error(const QString& input, const QString& output = QStringLiteral("/nonexistent-out"))
{
    try {
        build_batch_items(input, output, QStringLiteral("FHD"));
    } catch (const ConversionError& error) {
        return error.message();
    }
    return QStringLiteral("(no error)");
}

// Undoes the FFmpeg and font overrides and clears the work area after each test; otherwise a test
// that points to a missing FFmpeg would make the planning in later tests fail.
class BatchPlanning : public ::testing::Test {
protected:
    void TearDown() override
    {
        set_ffmpeg_executable_for_testing(QString());
        set_font_file_for_testing(QString());
        cleanup_temp_files();
    }
};

} // namespace

TEST_F(BatchPlanning, IndividualCoverFirstThenCommonCoverEvenOverAnEmbeddedPicture)
{
    TempFolder input;
    TempFolder output;
    // Not a readable MP3, yet it gets its item: with a.jpg beside it there is no need to open the
    // song.
    touch(input.file(QStringLiteral("a.mp3")));
    song_with_embedded_cover(input.file(QStringLiteral("b.mp3")));
    ASSERT_TRUE(testing_support::write_picture(input.file(QStringLiteral("a.jpg")), 10, 10));
    ASSERT_TRUE(testing_support::write_picture(input.file(QStringLiteral("cover.png")), 10, 10));

    const BatchPlan plan = build_batch_items(input.path(), output.path(), QStringLiteral("FHD"));

    // Stops the test on a wrong count, since the indexing below isn't bounds-checked.
    ASSERT_EQ(plan.items.size(), 2u);
    EXPECT_EQ(plan.items[0],
              (BatchItem{input.file(QStringLiteral("a.mp3")), input.file(QStringLiteral("a.jpg")),
                         output.file(QStringLiteral("a_FHD.mp4")), COVER_TYPE_INDIVIDUAL}));
    // b.mp3 has a picture of its own, but the folder's cover.png ranks above it.
    EXPECT_EQ(plan.items[1],
              (BatchItem{input.file(QStringLiteral("b.mp3")), input.file(QStringLiteral("cover.png")),
                         output.file(QStringLiteral("b_FHD.mp4")), COVER_TYPE_COMMON}));
    EXPECT_TRUE(plan.missing.isEmpty());
    EXPECT_EQ(plan.common_cover, input.file(QStringLiteral("cover.png")));
    // No tag was read for a picture, so nothing was extracted.
    EXPECT_FALSE(
        QFileInfo::exists(embedded_cover_path(input.file(QStringLiteral("b.mp3")), QStringLiteral(".jpg"))));
}

// A folder deeper than Windows' MAX_PATH (260 UTF-16 units) is listed, its pictures matched and
// its songs' tags read like any other's.
TEST_F(BatchPlanning, FolderPastTheWindowsPathLimit)
{
    TempFolder root;
    QString input = root.path();
    // Each level adds 62 units: a slash, 60 characters and a digit. From a root of 20 units the
    // lengths are 82, 144, 206, 268 and 330, so five levels pass 300. A single name stays at 61
    // characters, 181 bytes in UTF-8, below the usual limit of 255 bytes for one name.
    for (int level = 0; input.size() <= 300; ++level)
        input += QStringLiteral("/") + QString(60, QChar(0x66f2)) + QString::number(level);
    touch(input + QStringLiteral("/a.mp3"));
    // The upper-case A must still match a.mp3, and the plan must return the name as it is spelled
    // on disk.
    ASSERT_TRUE(testing_support::write_picture(input + QStringLiteral("/A.jpg"), 10, 10));
    song_with_embedded_cover(input + QStringLiteral("/b.mp3"));
    // A folder with a song's name is no song, so the plan has two items, not three.
    ASSERT_TRUE(QDir().mkpath(input + QStringLiteral("/c.mp3")));

    const BatchPlan plan = build_batch_items(input, root.path(), QStringLiteral("FHD"));

    ASSERT_EQ(plan.items.size(), 2u);
    EXPECT_EQ(plan.items[0].cover_file, input + QStringLiteral("/A.jpg"));
    EXPECT_EQ(plan.items[0].cover_type, COVER_TYPE_INDIVIDUAL);
    // This type can only come from reading the tag, so it shows that the song itself was opened at
    // this depth.
    EXPECT_EQ(plan.items[1].cover_type, COVER_TYPE_EMBEDDED);
    EXPECT_TRUE(plan.missing.isEmpty());
}

TEST_F(BatchPlanning, EmbeddedPictureThenMissingOrStandardCover)
{
    TempFolder input;
    TempFolder output;
    song_without_picture(input.file(QStringLiteral("1.mp3")));
    song_with_embedded_cover(input.file(QStringLiteral("2.mp3")));
    song_without_picture(input.file(QStringLiteral("3.mp3")));

    // Without the standard cover, songs 1 and 3 have no picture to use. They are listed as missing
    // instead of becoming items, and only song 2 is left.
    const BatchPlan without = build_batch_items(input.path(), output.path(), QStringLiteral("SD"));
    ASSERT_EQ(without.items.size(), 1u);
    EXPECT_EQ(without.items[0].cover_type, COVER_TYPE_EMBEDDED);
    // The plan only looks at the picture; it is extracted for the song's conversion.
    EXPECT_TRUE(without.items[0].cover_file.isEmpty());
    // Not even the work area has been created by planning.
    EXPECT_FALSE(QFileInfo::exists(temp_dir()));
    const QString extracted = extract_item_cover(without.items[0]);
    EXPECT_EQ(QFileInfo(extracted).absolutePath(), QFileInfo(temp_dir()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(extracted).isFile());
    EXPECT_EQ(names_of(without.missing), (QStringList{QStringLiteral("1.mp3"), QStringLiteral("3.mp3")}));
    EXPECT_FALSE(without.common_cover);

    // The last argument allows the standard cover. Now each song becomes an item, in name order,
    // and the missing list is empty.
    const BatchPlan with = build_batch_items(input.path(), output.path(), QStringLiteral("SD"), true);
    ASSERT_EQ(with.items.size(), 3u);
    EXPECT_TRUE(with.missing.isEmpty());
    const QString expected_types[] = {COVER_TYPE_STANDARD, COVER_TYPE_EMBEDDED, COVER_TYPE_STANDARD};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(with.items[i].cover_type, expected_types[i]) << i;
        // extract_item_cover delivers a file for the standard type as well as for the embedded
        // one, so a caller needn't tell them apart.
        EXPECT_TRUE(QFileInfo(extract_item_cover(with.items[i])).isFile()) << i;
    }
    // Unlike an embedded picture, the standard cover has its path in the plan already; it depends
    // on the profile and the song.
    EXPECT_EQ(with.items[0].cover_file, standard_cover_path(QStringLiteral("SD"), with.items[0].mp3_file));
    // Planning forms output paths only; the output folder stays empty.
    EXPECT_TRUE(QDir(output.path()).isEmpty());
}

TEST_F(BatchPlanning, SelectsMp3sDirectlyInsideInFoldedNameOrder)
{
    TempFolder input;
    // Six of these names are songs. The others fail for one reason each: another extension, no
    // base name before ".mp3", a place in a subfolder, or being a folder, which the trailing slash
    // marks.
    for (const char* name : {"Track2.mp3", "Track10.mp3", "b.MP3", "A.mp3", "straße.mp3", "STRASSE.mp3",
                             "notes.txt", "x.mp3.bak", ".mp3", "sub/inner.mp3", "folder.mp3/"}) {
        const QString path = input.file(QString::fromUtf8(name));
        if (path.endsWith(QLatin1Char('/')))
            ASSERT_TRUE(QDir().mkpath(path));
        else
            touch(path);
    }
    ASSERT_TRUE(testing_support::write_picture(input.file(QStringLiteral("cover.jpg")), 8, 8));

    const BatchPlan plan = build_batch_items(input.path(), QStringLiteral("out"), QStringLiteral("FHD"));
    QStringList songs;
    for (const BatchItem& item : plan.items)
        songs.append(name_of(item.mp3_file));
    // straße and STRASSE fold to the same name and keep the listing's order among themselves.
    ASSERT_EQ(songs.size(), 6);
    EXPECT_EQ(songs.mid(0, 2), (QStringList{QStringLiteral("A.mp3"), QStringLiteral("b.MP3")}));
    // Compared as a set, because the order in which a system lists these two isn't fixed.
    EXPECT_EQ(QSet<QString>(songs.begin() + 2, songs.begin() + 4),
              (QSet<QString>{QStringLiteral("straße.mp3"), QStringLiteral("STRASSE.mp3")}));
    // Batch order compares folded names as plain text, so Track10 comes before Track2. An album's
    // natural order would give the reverse.
    EXPECT_EQ(songs.mid(4), (QStringList{QStringLiteral("Track10.mp3"), QStringLiteral("Track2.mp3")}));
}

TEST_F(BatchPlanning, OutputNameKeepsTheBaseNameAndAddsTheProfile)
{
    TempFolder input;
    TempFolder output;
    // Blanks around the base name stay, only the last extension is cut off, and "%1" must survive
    // as text instead of being filled in like a QString::arg placeholder.
    for (const char* name : {" Song .mp3", "曲.名.Mp3", "100%1.mp3"})
        touch(input.file(QString::fromUtf8(name)));
    // Gives each song a common cover; without it these songs would be listed as missing and there
    // would be no output names to check.
    ASSERT_TRUE(testing_support::write_picture(input.file(QStringLiteral("folder.png")), 8, 8));

    struct Case {
        const char* profile;
        QStringList outputs;
    };
    const Case cases[] = {
        {"SD",
         {QStringLiteral(" Song _SD.mp4"), QStringLiteral("100%1_SD.mp4"), QStringLiteral("曲.名_SD.mp4")}},
        {"FHD",
         {QStringLiteral(" Song _FHD.mp4"), QStringLiteral("100%1_FHD.mp4"),
          QStringLiteral("曲.名_FHD.mp4")}},
    };
    for (const Case& c : cases) {
        const BatchPlan plan = build_batch_items(input.path(), output.path(), QString::fromUtf8(c.profile));
        QStringList outputs;
        for (const BatchItem& item : plan.items) {
            EXPECT_EQ(QFileInfo(item.output_file).absolutePath(),
                      QFileInfo(output.path()).absoluteFilePath());
            outputs.append(name_of(item.output_file));
        }
        EXPECT_EQ(outputs, c.outputs) << c.profile;
    }
}

TEST_F(BatchPlanning, FailuresNameTheirCause)
{
    TempFolder root;
    touch(root.file(QStringLiteral("songs/a.mp3")));
    touch(root.file(QStringLiteral("file.mp3")));
    ASSERT_TRUE(QDir().mkpath(root.file(QStringLiteral("empty"))));
    ASSERT_TRUE(testing_support::write_picture(root.file(QStringLiteral("pictures/a.jpg")), 8, 8));
    touch(root.file(QStringLiteral("pictures/sub/b.mp3")));

    const QString no_folder = QStringLiteral("入力フォルダーが見つかりません。");
    const QString no_mp3 = QStringLiteral("入力フォルダーにMP3ファイルがありません。");
    EXPECT_EQ(planning_error(root.file(QStringLiteral("missing"))), no_folder);
    // A path that exists but is a file gets the same message as a missing folder.
    EXPECT_EQ(planning_error(root.file(QStringLiteral("file.mp3"))), no_folder);
    EXPECT_EQ(planning_error(root.file(QStringLiteral("empty"))), no_mp3);
    // The only song lies in a subfolder, which isn't searched, so the folder counts as having no
    // MP3s.
    EXPECT_EQ(planning_error(root.file(QStringLiteral("pictures"))), no_mp3);

    // A missing FFmpeg is reported before the folder is looked at.
    set_ffmpeg_executable_for_testing(root.file(QStringLiteral("no-ffmpeg/ffmpeg")));
    QString ffmpeg_message;
    try {
        // The message is taken from the check itself, so the test doesn't repeat its text and
        // still proves that planning reports the same failure.
        validate_environment();
    } catch (const ConversionError& error) {
        ffmpeg_message = error.message();
    }
    ASSERT_FALSE(ffmpeg_message.isEmpty());
    EXPECT_EQ(planning_error(root.file(QStringLiteral("songs"))), ffmpeg_message);
    // This folder is missing too, but the FFmpeg message wins, which proves the order of the
    // checks.
    EXPECT_EQ(planning_error(root.file(QStringLiteral("missing"))), ffmpeg_message);
}

TEST_F(BatchPlanning, StandardCoverFailureEndsThePlan)
{
    TempFolder input;
    song_without_picture(input.file(QStringLiteral("a.mp3")));
    // Drawing the standard cover needs the font. When that fails the whole plan is given up,
    // rather than the song being moved to the missing list.
    set_font_file_for_testing(input.file(QStringLiteral("missing-font.ttc")));
    EXPECT_THROW(build_batch_items(input.path(), input.path(), QStringLiteral("FHD"), true), ConversionError);
    // Without the flag the font is never needed.
    const BatchPlan plan = build_batch_items(input.path(), input.path(), QStringLiteral("FHD"));
    EXPECT_EQ(names_of(plan.missing), QStringList{QStringLiteral("a.mp3")});
}
