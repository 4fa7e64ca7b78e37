// kovalin-cli album and plan --album, driven as a user drives them.

#include "cli_program.h"
#include "support/fixtures.h"
#include "support/tagging.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace cli_testing;

namespace {

using CliAlbumTest = CliTestWithSongs;

} // namespace

// The steps build on each other: the refusal needs a folder without a picture, the plan must run
// before the video exists, and cover.png is added only for the last runs.
TEST_F(CliAlbumTest, AlbumAndItsPlanInTheSongsOrderWithOutputsNamedLikeConvert)
{
    const QString folder = dir.file(QStringLiteral("Best Of"));
    // Compared as text, "10 a" would come before "2 b"; the expected order follows the numbers, so
    // the song created second is the first track.
    const QString second = song(QStringLiteral("Best Of/10 a.mp3"));
    const QString first = song(QStringLiteral("Best Of/2 b.mp3"));
    // With the tags gone, the titles expected below are the file names without their extension.
    ASSERT_TRUE(testing_support::strip_tags(first) && testing_support::strip_tags(second));

    // Without any picture the standard cover must be asked for.
    const CliRun refused =
        run_cli({QStringLiteral("album"), folder, QStringLiteral("--profile"), QStringLiteral("SD")});
    // A refused album ends with 1, unlike wrong arguments, which end with 2 in the next test.
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("ジャケット画像がありません。")))
        << refused.err.toStdString();

    // Both files are expected beside the input folder, not in it, and carry its name.
    const QString output = dir.file(QStringLiteral("Best Of_album_SD.mp4"));
    const QString tracklist = dir.file(QStringLiteral("Best Of_album_SD_tracklist.txt"));
    const CliRun plan =
        run_cli({QStringLiteral("plan"), QStringLiteral("--album"), folder, QStringLiteral("--profile"),
                 QStringLiteral("SD"), QStringLiteral("--standard-cover")});
    EXPECT_EQ(plan.exit_code, 0) << plan.err.toStdString();
    // Fields are separated by tabs. The second song starts at 0:01, where the first ends, and the
    // total is 0:02. Paths pass through shown() because the program prints them with the system's
    // separators.
    EXPECT_EQ(plan.out, QStringLiteral("ジャケット\t標準\t\n出力\t%1\nトラックリスト\t%2\n0:00\t%3\t2 b\n"
                                       "0:01\t%4\t10 a\n合計\t0:02\n")
                            .arg(shown(output), shown(tracklist), shown(first), shown(second)));
    // Planning must not create the video; otherwise the size check after the real run would prove
    // nothing.
    EXPECT_FALSE(QFileInfo::exists(output));

    const CliRun made = run_cli({QStringLiteral("album"), folder, QStringLiteral("--profile"),
                                 QStringLiteral("SD"), QStringLiteral("--standard-cover")});
    EXPECT_EQ(made.exit_code, 0) << made.err.toStdString();
    // Only the beginning is compared, because the path of the log follows the last heading.
    EXPECT_TRUE(made.out.startsWith(
        QStringLiteral("アルバム動画：Best Of_album_SD.mp4\n"
                       "トラックリスト：Best Of_album_SD_tracklist.txt\n曲数：2曲\n"
                       "長さ：0:02\nジャケット：標準\n\n【トラックリスト】\n0:00 2 b\n0:01 10 a\n\n"
                       "変換ログ：\n")))
        << made.out.toStdString();
    // A rough lower bound that tells a written video from an empty or barely started file.
    EXPECT_GT(QFileInfo(output).size(), 1000);
    // The tracklist's lines end as the system's text files do, for the editor it is opened in.
    QByteArray tracklist_text("Best Of\n\n0:00 2 b\n0:01 10 a\n");
#ifdef Q_OS_WIN
    // The file is compared byte for byte, so the expected text is adapted here; for printed
    // output, printed() removes the CR instead.
    tracklist_text.replace("\n", "\r\n");
#endif
    EXPECT_EQ(testing_support::read_bytes(tracklist), tracklist_text);

    // --out as for convert: a name ending in .mp4 gets the profile, anything else is a folder.
    ASSERT_TRUE(testing_support::write_picture(QDir(folder).filePath(QStringLiteral("cover.png")), 32, 32));
    // The picture now in the folder lets these runs do without --standard-cover. "named.MP4" shows
    // that the extension is recognised in any case and written as ".mp4"; "made/videos" has no
    // such ending, so the default file name goes inside it.
    for (const auto& [out, written] : {std::pair{"named.MP4", "named_SD.mp4"},
                                       std::pair{"made/videos", "made/videos/Best Of_album_SD.mp4"}}) {
        const CliRun run =
            run_cli({QStringLiteral("album"), folder, QStringLiteral("--profile"), QStringLiteral("SD"),
                     QStringLiteral("--out"), dir.file(QString::fromUtf8(out))});
        EXPECT_EQ(run.exit_code, 0) << out << run.err.toStdString();
        EXPECT_GT(QFileInfo(dir.file(QString::fromUtf8(written))).size(), 1000) << written;
        EXPECT_TRUE(run.out.contains(QStringLiteral("ジャケット：共通（cover.png）")))
            << run.out.toStdString();
    }
}

TEST_F(CliAlbumTest, FoldersAndOptionsThatMakeNoAlbum)
{
    // The folder has to exist, so that the error concerns the lack of songs and not a missing
    // folder.
    QDir().mkpath(dir.file(QStringLiteral("empty")));
    const CliRun empty = run_cli({QStringLiteral("album"), dir.file(QStringLiteral("empty"))});
    EXPECT_EQ(empty.exit_code, 1);
    EXPECT_EQ(empty.err, QStringLiteral("入力フォルダーにMP3ファイルがありません。\n"));

    // Leaving out the folder is a usage error, hence 2.
    EXPECT_EQ(run_cli({QStringLiteral("album")}).exit_code, 2);
    // The folder is the empty one again, yet the expected error names the options, so the conflict
    // is reported ahead of the missing songs.
    const CliRun sharded =
        run_cli({QStringLiteral("plan"), QStringLiteral("--album"), dir.file(QStringLiteral("empty")),
                 QStringLiteral("--shard"), QStringLiteral("1/2")});
    EXPECT_EQ(sharded.exit_code, 2);
    EXPECT_EQ(sharded.err, QStringLiteral("--album には --shard と --auto-out を指定できません。\n"));
    // Without --album, plan does not accept --standard-cover; only the exit code is checked here,
    // not the wording.
    const CliRun cover_without_album = run_cli(
        {QStringLiteral("plan"), dir.file(QStringLiteral("empty")), QStringLiteral("--standard-cover")});
    EXPECT_EQ(cover_without_album.exit_code, 2);
}
