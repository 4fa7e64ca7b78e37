// kovalin-cli end to end: its commands, exit statuses and interruption, with the real FFmpeg.
#include "cli/progress_line.h"
#include "cli_program.h"
#include "engine/work_area.h"
#include "support/damaged_pictures.h"
#include "support/fixtures.h"
#include "support/tagging.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <unistd.h>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using cli_testing::cli_path;
using cli_testing::CliRun;
using cli_testing::CliWithFakeFfmpeg;
using cli_testing::run_cli;
using cli_testing::shown;
using testing_support::TempFolder;

namespace {

// Takes the existing file first and the new name second on every platform. It returns false when
// the system refuses the link, as it does when the new name is already taken or lies on another
// volume, so callers should assert on the result before relying on the second name.
bool hard_link(const QString& existing, const QString& link)
{
#ifdef Q_OS_WIN
    // CreateHardLinkW wants the new name first, the reverse of link() below, so the two arguments
    // swap places here. The pointers from utf16() point into temporary strings that live until the
    // end of this full expression, which is long enough for the call.
    return CreateHardLinkW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(link).utf16()),
                           reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(existing).utf16()),
                           nullptr);
#else
    // link() takes the existing path first. The byte arrays from encodeName() are temporaries that
    // last until the comparison is done, so their constData() pointers stay valid during the call.
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(link).constData()) == 0;
#endif
}

QString quoted(const QString& path)
{
    // Single quotes keep spaces and dollar signs in a path from being interpreted by the shell
    // scripts built below. Nothing inside the path is escaped, so a path given here must not hold
    // a single quote itself.
    return QStringLiteral("'%1'").arg(path);
}

bool wait_for_file(const QString& path, int timeout_ms = 30000)
{
    // Time is counted in sleeps of 25 ms rather than read from a clock, so the default of 30000
    // allows 1200 rounds and may take somewhat longer in reality. A file that is already there
    // costs no sleep at all.
    for (int waited = 0; waited < timeout_ms && !QFileInfo::exists(path); waited += 25)
        QThread::msleep(25);
    // Looks once more after the loop, so a file that appeared during the last sleep still counts.
    // The result speaks of existence only, not of the contents being complete.
    return QFileInfo::exists(path);
}

#ifndef Q_OS_WIN
// A process that has ended, or is only waiting to be reaped, no longer runs.
bool is_running(pid_t pid)
{
    // The kernel publishes one line per process here: the pid, the command name in parentheses,
    // then a one-letter state. Reading it sees zombies, which kill(pid, 0) would still report as
    // existing.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The command name may itself hold spaces and parentheses, so the search runs from the end for
    // the last one. In "123 (sh) S 1" the closing parenthesis is at index 7, and adding 2 skips it
    // and the space to reach the S at index 9.
    const qsizetype state = line.lastIndexOf(')') + 2;
    // The size check comes first because at() must not be called past the end. An empty line gives
    // lastIndexOf() = -1 and so state = 1, which is not below 0, and the process counts as ended.
    return state < line.size() && line.at(state) != 'Z' && line.at(state) != 'X';
}
#endif

using CliTest = cli_testing::CliTestWithSongs;

} // namespace

TEST(CliProgress, EstimatesByAudioLength)
{
    // The third length, 0, stands for a song whose length is unknown. The known ones average
    // (60000 + 180000) / 2 = 120000, so after the first song 180000 + 120000 = 300000 ms of audio
    // remain. At 10000 ms of work per 60000 ms of audio that makes the 50000 expected below.
    const cli::BatchProgress progress(
        {QStringLiteral("/m/a.mp3"), QStringLiteral("/m/b.mp3"), QStringLiteral("/m/c.mp3")},
        {60000, 180000, 0});
    // Nothing measured yet.
    EXPECT_EQ(progress.remaining_ms(0, 5000), -1);
    // The first argument is the number of songs already handled, so the line shows one more than
    // it: 0 handled gives [1/3]. With no measured speed the estimate is drawn as dashes instead of
    // a number.
    EXPECT_EQ(progress.line(0, 0), QStringLiteral("[1/3] a.mp3  経過 0:00  残り約 --:--"));
    // One minute of audio took 10 s; 5 minutes are left (the unknown song counts as the average, 2 min).
    EXPECT_EQ(progress.remaining_ms(1, 10000), 50000);
    EXPECT_EQ(progress.line(1, 10000), QStringLiteral("[2/3] b.mp3  経過 0:10  残り約 0:50"));
    // Songs converted at once start out of step with the count of handled ones: each keeps its place.
    EXPECT_EQ(progress.start_line(QStringLiteral("/m/c.mp3"), 1, 10000),
              QStringLiteral("[3/3] c.mp3  経過 0:10  残り約 0:50"));
    // Once every song is handled the count must stay at 3 and not become 4, the song name gives
    // way to the word for done, and the estimate disappears. 3725000 ms is 3600 + 120 + 5 seconds,
    // hence 1:02:05.
    EXPECT_EQ(progress.line(3, 3725000), QStringLiteral("[3/3] 完了  経過 1:02:05"));
    // 59499 ms stays below the half second, so cutting off and rounding both give 59 and the test
    // does not tie the function to either.
    EXPECT_EQ(cli::format_duration(59499), QStringLiteral("0:59"));
    // Exactly one hour is the smallest value that needs the hours field, and from there on the
    // minutes take two digits.
    EXPECT_EQ(cli::format_duration(3600000), QStringLiteral("1:00:00"));
}

TEST_F(CliTest, UsageErrorsExitWithTwo)
{
    // The message is matched as a part, not as a whole, so the wording around it may change
    // without touching the table.
    struct Case {
        QStringList arguments;
        QString message_part;
    };
    // The a.mp3 named in several rows is never created by this test, so the arguments have to be
    // judged before the song is looked for. The shard rows try both sides of 1 ≤ K ≤ N: 0/3 is
    // just below, 4/3 just above, and two/3 and 3 do not have the K/N form. The job limit depends
    // on the machine: with 8 threads the row asks for 17 and the last message must read 1以上16以下.
    const Case cases[] = {
        {{}, "使い方"},
        {{QStringLiteral("frobnicate")}, "不明なコマンド"},
        {{QStringLiteral("convert")}, "MP3ファイルを1つ指定してください。"},
        {{QStringLiteral("convert"), QStringLiteral("a.mp3"), QStringLiteral("--profile"),
          QStringLiteral("HD")},
         "出力サイズの設定が正しくありません。"},
        {{QStringLiteral("convert"), QStringLiteral("a.mp3"), QStringLiteral("--bogus")}, "bogus"},
        {{QStringLiteral("batch"), dir.path()}, "--auto-out"},
        {{QStringLiteral("batch"), dir.path(), QStringLiteral("--auto-out"), QStringLiteral("--out"),
          dir.path()},
         "同時に指定できません"},
        {{QStringLiteral("preview"), QStringLiteral("a.mp3")}, "-o"},
        {{QStringLiteral("batch"), dir.path(), QStringLiteral("--auto-out"), QStringLiteral("--shard"),
          QStringLiteral("0/3")},
         "--shard の値が正しくありません：0/3"},
        {{QStringLiteral("batch"), dir.path(), QStringLiteral("--auto-out"), QStringLiteral("--shard"),
          QStringLiteral("4/3")},
         "K/N の形で、1 ≤ K ≤ N の整数を指定してください"},
        {{QStringLiteral("plan"), dir.path(), QStringLiteral("--shard"), QStringLiteral("two/3")},
         "--shard の値が正しくありません：two/3"},
        {{QStringLiteral("plan"), dir.path(), QStringLiteral("--shard"), QStringLiteral("3")},
         "--shard の値が正しくありません：3"},
        {{QStringLiteral("batch"), dir.path(), QStringLiteral("--auto-out"), QStringLiteral("--jobs"),
          QStringLiteral("0")},
         "--jobs の値が正しくありません：0"},
        {{QStringLiteral("batch"), dir.path(), QStringLiteral("--auto-out"), QStringLiteral("--jobs"),
          QStringLiteral("many")},
         "1以上"},
        // At most twice the cores; the program's own limit is what it says.
        {{QStringLiteral("batch"), dir.path(), QStringLiteral("--auto-out"), QStringLiteral("--jobs"),
          QString::number(2 * QThread::idealThreadCount() + 1)},
         "以下の整数を指定してください（上限はこのマシンのコア数の2倍です）。"},
        {{QStringLiteral("batch"), dir.path(), QStringLiteral("--auto-out"), QStringLiteral("--jobs"),
          QStringLiteral("100000")},
         QStringLiteral("1以上%1以下").arg(2 * QThread::idealThreadCount())},
    };
    // Status 2 is kept for arguments that are wrong in themselves. The tests below expect 1 when
    // the arguments are fine but the work fails, so a script can tell the two apart.
    for (const Case& c : cases) {
        const CliRun run = run_cli(c.arguments);
        EXPECT_EQ(run.exit_code, 2) << c.arguments.join(' ').toStdString();
        // Both streams are searched together, so the table does not fix which of them carries the
        // message.
        EXPECT_TRUE((run.out + run.err).contains(c.message_part))
            << c.arguments.join(' ').toStdString() << "\n"
            << (run.out + run.err).toStdString();
    }
    // Help that was asked for is a success: status 0, and the text is expected on standard output,
    // unlike the usage text shown for a call without arguments, which ends with 2.
    const CliRun help = run_cli({QStringLiteral("batch"), QStringLiteral("--help")});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--skip-existing")));
    EXPECT_TRUE(help.out.contains(QStringLiteral("kovalin-cli batch")));
}

TEST_F(CliTest, ConvertFindsTheCoverAndNamesTheOutputLikeTheWindow)
{
    const QString mp3 = song(QStringLiteral("album/Song One.mp3"));
    // The picture is named neither after the song nor given with --cover, so the conversion
    // succeeds only if the program looks in the song's folder by itself.
    testing_support::write_picture(dir.file(QStringLiteral("album/folder.jpg")), 300, 300);
    QDir().mkpath(dir.file(QStringLiteral("out")));

    // The profile is written in lower case here while the output is expected to carry _SD, so the
    // option must accept any letter case without passing the typed spelling on to the file name.
    const CliRun run =
        run_cli({QStringLiteral("convert"), mp3, QStringLiteral("--out"), dir.file(QStringLiteral("out")),
                 QStringLiteral("--profile"), QStringLiteral("sd")});
    EXPECT_EQ(run.exit_code, 0) << run.err.toStdString();
    const QString output = dir.file(QStringLiteral("out/Song One_SD.mp4"));
    EXPECT_TRUE(QFileInfo(output).size() > 0);
    EXPECT_TRUE(run.out.contains(QStringLiteral("SD（720×480）のMP4を作成しました。")));
    EXPECT_TRUE(run.out.contains(shown(output)));
    // The work folder is created inside the output folder while converting. It has to be gone
    // after a normal end, or users would find it beside their videos.
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("out/temp"))));

    // A file name given with another suffix is normalised as the window does it.
    const CliRun named = run_cli({QStringLiteral("convert"), mp3, QStringLiteral("--out"),
                                  dir.file(QStringLiteral("out/Clip_FHD.MP4")), QStringLiteral("--profile"),
                                  QStringLiteral("SD")});
    // Clip_FHD.MP4 with the SD profile has to become Clip_SD.mp4: the old size suffix is replaced,
    // not followed by a second one, and the extension turns to lower case.
    EXPECT_EQ(named.exit_code, 0) << named.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("out/Clip_SD.mp4"))));
}

// Real collections hold MPEG audio layer 2, AAC and WAV files named ".mp3": FFmpeg reads what the
// file holds, and the video gets the whole song as AAC.
TEST_F(CliTest, ConvertReadsOtherAudioKindsUnderAnMp3Name)
{
    for (const QString& kind : {QStringLiteral("mp2"), QStringLiteral("aac"), QStringLiteral("wav")}) {
        SCOPED_TRACE(kind.toStdString());
        // Every kind gets a folder of its own, so the three songs can share one name without
        // sharing a cover or overwriting each other's Song_SD.mp4.
        const QString mp3 = dir.file(kind + QStringLiteral("/Song.mp3"));
        ASSERT_TRUE(testing_support::make_other_audio_kind(mp3, kind));
        testing_support::write_picture(dir.file(kind + QStringLiteral("/cover.png")), 200, 200);
        const CliRun run = run_cli({QStringLiteral("convert"), mp3, QStringLiteral("--profile"), QStringLiteral("SD")});
        EXPECT_EQ(run.exit_code, 0) << run.err.toStdString() << run.out.toStdString();

        QProcess probe;
        // The probe prints one line per audio stream without a section name, such as
        // "aac,2.000000".
        probe.start(testing_support::system_ffprobe(),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                     QStringLiteral("a"), QStringLiteral("-show_entries"),
                     QStringLiteral("stream=codec_name,duration"), QStringLiteral("-of"),
                     QStringLiteral("csv=p=0"), dir.file(kind + QStringLiteral("/Song_SD.mp4"))});
        ASSERT_TRUE(probe.waitForFinished(60000));
        const QStringList audio = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split(QLatin1Char(','));
        // Exactly two parts also means exactly one audio stream. With none the split of an empty
        // string gives one part, and a second stream would add another comma and give three. The
        // assertion must stop here because the next lines index both parts.
        ASSERT_EQ(audio.size(), 2) << audio.join(QLatin1Char(',')).toStdString();
        EXPECT_EQ(audio[0], QStringLiteral("aac"));
        // AAC is stored in frames of 1024 samples, so the length cannot match to the sample. A
        // tenth of a second leaves room for that padding but still catches a song that was cut
        // short.
        EXPECT_NEAR(audio[1].toDouble(), 2.0, 0.1);
    }
}

TEST_F(CliTest, PreviewWritesACompressedStillInPlaceOfAnOldOne)
{
    const QString mp3 = song(QStringLiteral("album/Song One.mp3"));
    const QString cover = dir.file(QStringLiteral("album/Song One.jpg"));
    ASSERT_TRUE(testing_support::photo_like_picture(800, 800).save(cover, "JPEG", 90));
    // The old file is deliberately no picture: if it were left in place, loading it below would
    // give an empty size and not 1920×1080.
    const QString still = dir.file(QStringLiteral("stills/still.png"));
    ASSERT_TRUE(testing_support::write_bytes(still, "an older still"));
#ifndef Q_OS_WIN // Windows files have no POSIX permissions
    // This is mode 0640, which a newly created file would not normally get, so finding it on the
    // new still shows that it was carried over from the old file.
    const QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(still, mode));
#endif
    // Another name of the old file keeps the old contents: the new still takes the name's place
    // instead of being written into the old file.
    ASSERT_TRUE(hard_link(still, dir.file(QStringLiteral("stills/old.png"))));

    const CliRun run = run_cli({QStringLiteral("preview"), mp3, QStringLiteral("-o"), still});
    // Asserts instead of expecting, since every later check looks at a still that a failed run
    // would not have replaced.
    ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
    // Standard output holds the path and nothing else, so a script can use it directly as the name
    // of the picture.
    EXPECT_EQ(run.out.trimmed(), shown(still));
    const QImage frame(still);
    // No profile was given, so this also fixes the default frame at the FHD size.
    EXPECT_EQ(frame.size(), QSize(1920, 1080));
    // Deflated, where the window's own still is stored: a mostly black frame shrinks to a tenth.
    EXPECT_LT(QFileInfo(still).size(), 1920 * 1080 * 3 / 10);
#ifndef Q_OS_WIN
    // QFile::permissions() also reports what the current user may do, in the third hexadecimal
    // digit from the right. The mask drops that digit, because mode sets only owner and group
    // flags and the plain comparison would fail.
    const QFile::Permissions owner_group_other(0xf0ff);
    EXPECT_EQ(QFile::permissions(still) & owner_group_other, mode);
#endif
    EXPECT_EQ(testing_support::read_bytes(dir.file(QStringLiteral("stills/old.png"))),
              QByteArray("an older still"));
    // The two files are still.png and old.png. Hidden files are listed too, so a temporary file
    // left over from the replacement would raise the count.
    EXPECT_EQ(QDir(dir.file(QStringLiteral("stills"))).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST_F(CliTest, ConvertOutIsAFolderUnlessItEndsInMp4)
{
    const QString mp3 = song(QStringLiteral("in/Song.mp3"));
    testing_support::write_picture(dir.file(QStringLiteral("in/Song.png")), 64, 64);
    // A real folder whose name ends in .mp4, so that one row can show that what is on the disk
    // outweighs the ending of the name.
    QDir().mkpath(dir.file(QStringLiteral("existing.mp4")));
    struct Case {
        const char* out;
        const char* written; // empty: nothing is written
    };
    const Case cases[] = {
        {"made/videos", "made/videos/Song_SD.mp4"},   // missing folders are created
        {"videos.mp4.d", "videos.mp4.d/Song_SD.mp4"}, // only the very end counts
        {"Clip.Mp4", "Clip_SD.mp4"},                  // any letter case names the file
        {"existing.mp4", "existing.mp4/Song_SD.mp4"}, // an existing folder stays a folder
        {"in/Song.png/sub", ""},                      // below a file: no folder, no video
    };
    // The cases run in one folder and leave their results behind, so each has to write to a path
    // of its own. The last one needs in/Song.png, the cover, to be a plain file, because no folder
    // can be made beneath it.
    for (const Case& c : cases) {
        const QString out = dir.file(QString::fromUtf8(c.out));
        const CliRun run = run_cli({QStringLiteral("convert"), mp3, QStringLiteral("--out"), out,
                                    QStringLiteral("--profile"), QStringLiteral("SD")});
        // Tests the first character, so an empty string selects the failing branch. There the
        // status is 1 and not 2: the arguments are well formed, and only the disk refuses them.
        if (*c.written) {
            EXPECT_EQ(run.exit_code, 0) << c.out << "\n" << run.err.toStdString();
            // The lower bound tells a real video from an empty or barely begun file without
            // depending on its exact size.
            EXPECT_GT(QFileInfo(dir.file(QString::fromUtf8(c.written))).size(), 1000) << c.out;
        } else {
            EXPECT_EQ(run.exit_code, 1) << c.out;
            EXPECT_TRUE(run.err.contains(QStringLiteral("フォルダーを作成できませんでした："))) << c.out;
        }
    }
    // These are the names that would have appeared if a folder path had been taken for a file name
    // and given the size suffix.
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("videos_SD.mp4"))));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("made/videos_SD.mp4"))));
}

TEST_F(CliTest, ConvertWithoutAnyPictureNeedsTheStandardCoverOption)
{
    const QString mp3 = song(QStringLiteral("bare/track.mp3"));
    // Runs before the call with the option, as the check for a missing output would mean nothing
    // once that call has written the same file.
    const CliRun refused =
        run_cli({QStringLiteral("convert"), mp3, QStringLiteral("--profile"), QStringLiteral("SD")});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("ジャケット画像がありません。")));
    EXPECT_FALSE(QFileInfo::exists(dir.file(QStringLiteral("bare/track_SD.mp4"))));

    // The song, profile and output are the same as in the refused call, so the option alone
    // accounts for the different result.
    const CliRun standard = run_cli({QStringLiteral("convert"), mp3, QStringLiteral("--profile"),
                                     QStringLiteral("SD"), QStringLiteral("--standard-cover")});
    EXPECT_EQ(standard.exit_code, 0) << standard.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.file(QStringLiteral("bare/track_SD.mp4"))));
}

TEST_F(CliTest, ConvertFailureKeepsTheExistingOutput)
{
    const QString mp3 = song(QStringLiteral("s/a.mp3"));
    const QString existing = dir.file(QStringLiteral("s/a_SD.mp4"));
    // The text is no video at all, so comparing it afterwards shows that the refused run neither
    // replaced nor truncated the file.
    testing_support::write_bytes(existing, "old video");
    // Only the six bytes that open a GIF are written. The message expected below is about the
    // format, so the program must turn the file down for its kind rather than as a damaged
    // picture.
    testing_support::write_bytes(dir.file(QStringLiteral("s/cover.gif")), "GIF89a");
    const CliRun run =
        run_cli({QStringLiteral("convert"), mp3, QStringLiteral("--cover"),
                 dir.file(QStringLiteral("s/cover.gif")), QStringLiteral("--profile"), QStringLiteral("SD")});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("変換を完了できませんでした。")));
    EXPECT_TRUE(run.err.contains(QStringLiteral("ジャケット画像はJPG、JPEG、PNG形式を選択してください。")));
    EXPECT_EQ(testing_support::read_bytes(existing), QByteArray("old video"));
}

// Shared by the single conversion and the batch test, which therefore have to report a damaged
// cover in the same words, line break included.
const QString COVER_DAMAGED =
    QStringLiteral("ジャケット画像を読み込めませんでした。\n画像ファイルが壊れているか、大きすぎます。");

TEST_F(CliTest, DamagedOrOversizedCoverIsRefusedBeforeFfmpegStarts)
{
    // With such a cover FFmpeg ran until killed, showed a green half, or took minutes and gigabytes.
    const QString mp3 = song(QStringLiteral("d/a.mp3"));
    const QString existing = dir.file(QStringLiteral("d/a_SD.mp4"));
    testing_support::write_bytes(existing, "old video");
    // All rounds aim at the same output, so the old video has to survive each of them. A round
    // that replaced it would also fail those that follow.
    for (const testing_support::DamagedPicture& picture : testing_support::damaged_pictures()) {
        SCOPED_TRACE(picture.name);
        const QString cover = dir.file(QStringLiteral("covers/") + QLatin1String(picture.name));
        testing_support::write_bytes(cover, picture.bytes);
        const CliRun run = run_cli({QStringLiteral("convert"), mp3, QStringLiteral("--cover"), cover,
                                    QStringLiteral("--profile"), QStringLiteral("SD")},
                                   cli_path(), 60000);
        // A status of exactly 1 means that the program ended by its own decision; a crash or a
        // kill would not report it.
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_TRUE(run.err.contains(COVER_DAMAGED)) << run.err.toStdString();
        EXPECT_EQ(testing_support::read_bytes(existing), QByteArray("old video"));
    }
}

// A damaged picture inside the song or beside it is read by the same checks: each way of taking
// it (a single conversion, its preview, a batch) ends with a message, never a signal.
TEST_F(CliTest, DamagedPicturesInsideAndBesideSongsEndWithAMessage)
{
    const QString input = dir.file(QStringLiteral("damaged"));
    for (const testing_support::DamagedPicture& picture : testing_support::damaged_pictures()) {
        // The pictures refused for their size are left to the test above, which passes every
        // damaged picture, these included, through --cover.
        if (testing_support::is_refused_for_size(picture))
            continue;
        SCOPED_TRACE(picture.name);
        const QString name = QString::fromLatin1(picture.name);
        // The whole picture name, extension included, goes into the song's name, so that no
        // picture file in the folder shares its stem and the embedded picture is the one in
        // question.
        const QString inside = song(QStringLiteral("damaged/inside ") + name + QStringLiteral(".mp3"));
        ASSERT_TRUE(testing_support::embed_cover(inside, picture.bytes));
        // Beside the song, named like it: the song's own cover.
        const QString beside = song(QStringLiteral("damaged/beside ") + name.section(u'.', 0, 0) + QStringLiteral(".mp3"));
        ASSERT_TRUE(testing_support::write_bytes(
            dir.file(QStringLiteral("damaged/beside ") + name), picture.bytes));
        // Two songs and two commands make four runs for each picture. They differ in where the
        // picture comes from and in what is made of it, so a check missing on one path shows up on
        // its own.
        for (const QString& mp3 : {inside, beside}) {
            for (const QStringList& arguments :
                 {QStringList{QStringLiteral("convert"), mp3, QStringLiteral("--profile"), QStringLiteral("SD")},
                  QStringList{QStringLiteral("preview"), mp3, QStringLiteral("-o"),
                              dir.file(QStringLiteral("still.png"))}}) {
                const CliRun run = run_cli(arguments, cli_path(), 60000);
                EXPECT_EQ(run.exit_code, 1) << arguments.join(u' ').toStdString() << ": " << run.err.toStdString();
                // The wording is left open because the message may differ with the way the picture
                // was found, but silence is not accepted.
                EXPECT_FALSE(run.err.isEmpty());
            }
        }
    }
    // Reuses the folder filled by the loop, so it has to come after it. Every song there has a
    // damaged picture, which is why not one success is expected, and two jobs let failures happen
    // side by side.
    const CliRun batch = run_cli({QStringLiteral("batch"), input, QStringLiteral("--out"),
                                  dir.file(QStringLiteral("damaged_out")), QStringLiteral("--profile"),
                                  QStringLiteral("SD"), QStringLiteral("--jobs"), QStringLiteral("2")},
                                 cli_path(), 120000);
    EXPECT_EQ(batch.exit_code, 1) << batch.err.toStdString();
    const QString summary = batch.out + batch.err;
    EXPECT_TRUE(summary.contains(QStringLiteral("変換成功：0曲"))) << summary.toStdString();
}

#ifndef Q_OS_WIN // a shell script stands in for FFmpeg
// Each embedded picture is extracted just before its song converts, under a name of its own, and
// goes with the song: a batch of thousands never holds thousands of pictures, and no song gets
// another's.
TEST_F(CliTest, BatchExtractsEachEmbeddedPictureForItsOwnSong)
{
    const QString input = dir.file(QStringLiteral("embedded"));
    // One distinct colour per song, at the song's own index, so that a mixed-up picture can be
    // recognised by a single pixel.
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan};
    for (int i = 0; i < 6; ++i) {
        const QString mp3 = song(QStringLiteral("embedded/song%1.mp3").arg(i));
        ASSERT_TRUE(testing_support::embed_cover(mp3, testing_support::picture_bytes(16, 16, "PNG", colours[i]),
                                                 QStringLiteral("image/png")));
    }
    // The stand-in keeps a copy of the cover it was given under the output's name, and notes how
    // many extracted pictures lie beside it.
    const QString copies = dir.file(QStringLiteral("copies"));
    const QString counts = dir.file(QStringLiteral("counts.txt"));
    ASSERT_TRUE(QDir().mkpath(copies));
    // The first loop takes the argument after the first -i as the cover, and the second leaves the
    // last argument, the output, in $last. The count is appended, so all six runs report into one
    // file. The copy must happen during the run because the extracted picture is removed
    // afterwards. The sleep keeps two jobs overlapping, so that pictures extracted too early would
    // show in the count.
    const CliWithFakeFfmpeg cli(
        "cover=''; prev=''; for a; do [ \"$prev\" = -i ] && [ -z \"$cover\" ] && cover=\"$a\"; prev=\"$a\"; done\n"
        "for last; do :; done\n"
        "ls \"$(dirname \"$cover\")\" | grep -c '^embedded_cover_' >> '" + QFile::encodeName(counts) + "'\n"
        "cp \"$cover\" '" + QFile::encodeName(copies) + "'/$(basename \"$last\").png\nsleep 0.2\n" +
        testing_support::write_tiny_mp4_command("\"$last\"") + "\n");
    const QString out = dir.file(QStringLiteral("embedded_out"));
    const CliRun run = run_cli({QStringLiteral("batch"), input, QStringLiteral("--out"), out, QStringLiteral("--profile"),
                                QStringLiteral("SD"), QStringLiteral("--jobs"), QStringLiteral("2")},
                               cli.program());
    ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
    // With two jobs at most two songs are under way, and so at most two pictures may lie there.
    // Extracting all of them up front would give a count of up to 6.
    for (const QByteArray& count : testing_support::read_bytes(counts).trimmed().split('\n'))
        EXPECT_LE(count.toInt(), 2);
    QDir copied(copies);
    // The copies are named after the outputs, so six files also show that all songs ran under
    // different names and none overwrote another's copy.
    ASSERT_EQ(copied.entryList(QDir::Files).size(), 6);
    // The hash is taken from the path as text, so the path has to be spelled just as the batch
    // spells it when it scans the folder. The script added .png to the output's name, which gives
    // names of the form ffmpeg_<hash>.mp4.png.
    for (int index = 0; index < 6; ++index) {
        // FFmpeg's file is named by the song it makes.
        const QString name = QStringLiteral("ffmpeg_%1.mp4.png")
                                 .arg(converter::path_hash(QDir(input).filePath(QStringLiteral("song%1.mp3").arg(index))));
        const QImage picture(copied.filePath(name));
        ASSERT_FALSE(picture.isNull()) << name.toStdString();
        // Takes the middle of the 16×16 picture. PNG is lossless, so the colour can be compared
        // exactly, which a JPEG would not allow.
        EXPECT_EQ(picture.pixelColor(8, 8), colours[index]) << name.toStdString();
    }
    EXPECT_TRUE(testing_support::unfinished_videos(out).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QDir(out).filePath(QStringLiteral("temp"))));
}
#endif

TEST_F(CliTest, BatchSongWithADamagedCoverFailsAndTheOthersConvert)
{
    const QString input = dir.file(QStringLiteral("mixed"));
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
        song(QStringLiteral("mixed/") + QLatin1String(name));
    const std::vector<testing_support::DamagedPicture> damaged = testing_support::damaged_pictures();
    // Named like b.mp3, so it is that song's own cover and comes before the folder's cover.jpg.
    // The test expects an error for b, not a quiet fall back to the sound picture of the folder.
    testing_support::write_bytes(dir.file(QStringLiteral("mixed/b.png")), damaged.front().bytes);
    testing_support::write_picture(dir.file(QStringLiteral("mixed/cover.jpg")), 64, 64);
    const QString out = dir.file(QStringLiteral("mixed_out"));

    const CliRun run = run_cli({QStringLiteral("batch"), input, QStringLiteral("--out"), out,
                                QStringLiteral("--profile"), QStringLiteral("SD")},
                               cli_path(), 60000);
    // One failed song is enough for status 1, even though the batch went on and finished the other
    // two.
    EXPECT_EQ(run.exit_code, 1) << run.err.toStdString();
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/a_SD.mp4")).size() > 1000);
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/b_SD.mp4")));
    // c comes after the damaged b, so its video shows that the failure did not stop the batch.
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/c_SD.mp4")).size() > 1000);
    const QString all = run.out + run.err;
    EXPECT_TRUE(all.contains(QStringLiteral("変換成功：2曲"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("変換エラー：1曲")));
    // The summary names the song and gives the reason right after it, in the same words as a
    // single conversion.
    EXPECT_TRUE(all.contains(QStringLiteral("・b.mp3：") + COVER_DAMAGED));
}

TEST_F(CliTest, PlanListsSongsCoversAndMissingOnes)
{
    // The songs cover three cases: b has a picture of its own name, c an embedded one, and A none.
    // There is no folder-wide picture, since that would give A a cover as well.
    song(QStringLiteral("in/b.mp3"));
    song(QStringLiteral("in/A.mp3"));
    song(QStringLiteral("in/c.mp3"));
    testing_support::write_picture(dir.file(QStringLiteral("in/b.png")), 50, 50);
    testing_support::embed_cover(dir.file(QStringLiteral("in/c.mp3")),
                                 testing_support::picture_bytes(40, 40, "JPEG"));

    const CliRun run = run_cli({QStringLiteral("plan"), dir.file(QStringLiteral("in")),
                                QStringLiteral("--profile"), QStringLiteral("SD")});
    ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
    // Without --out the videos are planned for a folder beside the input, named after it with _MP4
    // added.
    const QString out_folder = dir.file(QStringLiteral("in_MP4"));
    // Each line holds the song, the kind of cover, the file the cover comes from and the output,
    // parted by tabs. For an embedded picture the third column is the song itself. A would sort
    // before b by name, but songs without a cover come last, with two empty columns.
    const QStringList expected{
        shown(QStringList{dir.file(QStringLiteral("in/b.mp3")), QStringLiteral("個別"),
                          dir.file(QStringLiteral("in/b.png")), out_folder + QStringLiteral("/b_SD.mp4")}
                  .join('\t')),
        shown(QStringList{dir.file(QStringLiteral("in/c.mp3")), QStringLiteral("埋め込み"),
                          dir.file(QStringLiteral("in/c.mp3")), out_folder + QStringLiteral("/c_SD.mp4")}
                  .join('\t')),
        shown(QStringList{dir.file(QStringLiteral("in/A.mp3")), QStringLiteral("なし"), QString(), QString()}
                  .join('\t')),
    };
    QString out = run.out;
    out.chop(1); // the final line end; the empty columns of the last line stay
    EXPECT_EQ(out.split('\n'), expected) << run.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out_folder)); // planning creates no output folder
}

TEST_F(CliTest, BatchSkipsMissingPicturesAndExistingOutputsAndWritesTheLog)
{
    const QString input = dir.file(QStringLiteral("music"));
    song(QStringLiteral("music/one.mp3"));
    song(QStringLiteral("music/two.mp3"));
    song(QStringLiteral("music/three.mp3"));
    testing_support::write_picture(dir.file(QStringLiteral("music/one.jpg")), 64, 64);
    testing_support::write_picture(dir.file(QStringLiteral("music/two.jpg")), 64, 64);
    const QString out = dir.file(QStringLiteral("out"));
    // Has the name that the batch will choose for two.mp3, so --skip-existing finds it. The short
    // text would not survive a conversion.
    testing_support::write_bytes(out + QStringLiteral("/two_SD.mp4"), "existing");

    const CliRun run =
        run_cli({QStringLiteral("batch"), input, QStringLiteral("--out"), out, QStringLiteral("--profile"),
                 QStringLiteral("SD"), QStringLiteral("--skip-existing")});
    EXPECT_EQ(run.exit_code, 1) << run.err.toStdString(); // one song had no picture
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/one_SD.mp4")).size() > 1000);
    EXPECT_EQ(testing_support::read_bytes(out + QStringLiteral("/two_SD.mp4")), QByteArray("existing"));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/three_SD.mp4")));
    const QString all = run.out + run.err;
    EXPECT_TRUE(all.contains(QStringLiteral("変換成功：1曲"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("既存MP4をスキップ：1曲")));
    EXPECT_TRUE(all.contains(QStringLiteral("three.mp3")));
    // The total is 2, not 3: three.mp3 has no picture and is left out of the count, while two.mp3
    // still belongs to it although it is skipped.
    EXPECT_TRUE(run.err.contains(QStringLiteral("[1/2] one.mp3")));
    const qsizetype log_at = all.indexOf(QStringLiteral("変換ログ：\n"));
    ASSERT_GE(log_at, 0);
    // The heading is six characters long with its line end, so adding 6 lands on the path. All
    // that follows is taken as the path, which requires the log's location to be the last thing in
    // the joined output.
    const QString log_path = all.mid(log_at + 6).trimmed();
    const QString log = QString::fromUtf8(testing_support::read_bytes(log_path));
    // The log must agree with exit status 1: the batch ran to its end, but with something to
    // report.
    EXPECT_TRUE(log.contains(QStringLiteral("結果：完了（問題あり）"))) << log_path.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("変換モード：一括変換")));
    // The program chooses where the log goes, and the test learns the path only from the output,
    // so it removes the file itself.
    QFile::remove(log_path);
}

#ifndef Q_OS_WIN // POSIX signals
TEST_F(CliTest, InterruptedBatchKeepsFinishedSongsAndRemovesTheCurrentOne)
{
    const QString input = dir.file(QStringLiteral("long"));
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
        // Eight seconds of audio make each conversion long enough for the signal to arrive while
        // the second song is still being encoded.
        ASSERT_TRUE(testing_support::make_mp3(dir.file(QStringLiteral("long/") + QLatin1String(name)), 8.0));
    }
    testing_support::write_picture(dir.file(QStringLiteral("long/cover.jpg")), 64, 64);
    const QString out = dir.file(QStringLiteral("long_out"));
    // Without --skip-existing the batch would replace this file in the end, so its survival shows
    // that an interrupted song never reaches its final name.
    testing_support::write_bytes(out + QStringLiteral("/b_SD.mp4"), "keep me");

    QProcess process;
    process.start(cli_path(), {QStringLiteral("batch"), input, QStringLiteral("--out"), out,
                               QStringLiteral("--profile"), QStringLiteral("SD")});
    ASSERT_TRUE(process.waitForStarted());
    // Wait until the first song is done and the second is being encoded.
    QString progress;
    // Up to 600 rounds of at most 100 ms give the first song about a minute. The text is gathered
    // over the rounds because a marker may arrive in two pieces.
    for (int i = 0; i < 600 && !progress.contains(QStringLiteral("[2/3]")); ++i) {
        process.waitForReadyRead(100);
        progress += QString::fromUtf8(process.readAllStandardError());
    }
    ASSERT_TRUE(progress.contains(QStringLiteral("[2/3]"))) << progress.toStdString();
    // The progress line is printed when the song starts, so a short pause lets its encoding get
    // under way before the signal.
    QThread::msleep(300);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    ASSERT_TRUE(process.waitForFinished(20000));
    // 130 is the shell convention for an end by SIGINT, 128 + 2. The program returns it as a
    // normal exit status after cleaning up.
    EXPECT_EQ(process.exitCode(), 130);
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/a_SD.mp4")).size() > 1000);
    EXPECT_EQ(testing_support::read_bytes(out + QStringLiteral("/b_SD.mp4")), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/c_SD.mp4")));
    // Lists folders as well as files, so a remaining work folder would appear here too. QDir sorts
    // by name by default, which fixes the order of the expected list.
    const QStringList leftovers = QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_EQ(leftovers, (QStringList{QStringLiteral("a_SD.mp4"), QStringLiteral("b_SD.mp4")}));
}
#endif

// ID3v2.3 frames marked Latin-1 that hold the texts in the code page, as a tagger of that
// language wrote them.
bool write_coded_tag(const QString& mp3, const QList<const char*>& texts, const char* code_page)
{
    testing_support::Id3Tag tag;
    tag.version = 3;
    // The order matches the order of the texts: title, artist, album. The loop indexes this array
    // by the number of texts, so at most three may be passed; with fewer, the later frames are
    // simply left out.
    const char* const frames[] = {"TIT2", "TPE1", "TALB"};
    // The texts are UTF-8 in the source and are turned into the bytes of the code page, which then
    // go into the frame unconverted although it is marked Latin-1.
    for (qsizetype i = 0; i < texts.size(); ++i)
        tag.raw_latin1_frames.append(
            {frames[i], testing_support::legacy_bytes(QString::fromUtf8(texts[i]), code_page)});
    return testing_support::write_id3v2_tag(mp3, tag);
}

// Songs tagged by older software (Shift_JIS and other code pages, or UTF-8, in fields marked
// Latin-1) beside real Latin-1 and Unicode tags, as the tags command prints them.
TEST_F(CliTest, TagsShowShiftJisTextsAsJapaneseAndWindowsTextsAsWritten)
{
    using testing_support::Id3Tag;
    using testing_support::RawLatin1Frame;
    const QByteArray sjis_title("\x83\x65\x83\x58\x83\x67\x8b\xc8"); // テスト曲
    const QByteArray sjis_artist("\x89\xcc\x8e\xe8");                // 歌手
    const QByteArray sjis_album("\x8e\x6c\x8b\x47");                 // 四季
    struct Case {
        const char* file;
        // A std::function lets rows whose lambda captures the shared byte strings stand in one
        // table with rows that capture nothing.
        std::function<bool(const QString& mp3)> prepare;
        QStringList expected; // title, artist, album
    };
    // Each row writes its tag into a fresh song and lists the texts that should come back. Rows
    // without an album expect Unknown Album, so the fallback is checked along the way. The rows
    // guard against each other: a rule that reads more bytes as Japanese would soon break the
    // Western, Cyrillic or Chinese ones.
    const Case cases[] = {
        {"id3v1.mp3",
         [&](const QString& mp3) {
             return testing_support::write_raw_id3v1_tag(mp3, sjis_title, sjis_artist, QByteArray());
         },
         {QStringLiteral("テスト曲"), QStringLiteral("歌手"), QStringLiteral("Unknown Album")}},
        {"id3v23.mp3",
         [&](const QString& mp3) {
             Id3Tag tag;
             tag.version = 3;
             tag.raw_latin1_frames = {{"TIT2", sjis_title}, {"TPE1", sjis_artist}, {"TALB", sjis_album}};
             return testing_support::write_id3v2_tag(mp3, tag);
         },
         {QStringLiteral("テスト曲"), QStringLiteral("歌手"), QStringLiteral("四季")}},
        {"latin1.mp3",
         [](const QString& mp3) {
             Id3Tag tag;
             tag.version = 3;
             // In Latin-1 the é is the byte 0xE9, which can also open a two-byte Shift_JIS
             // character with the m, 0x6D, as its second byte. Being decodable as Shift_JIS is
             // therefore no proof that a text is Japanese.
             tag.raw_latin1_frames = {{"TIT2", QStringLiteral("Pokémon").toLatin1()},
                                      {"TPE1", QStringLiteral("Motörhead").toLatin1()}};
             // The ID3v2 tag has no album, so the expected one can only come from the ID3v1 tag:
             // missing fields are filled from the older tag.
             return testing_support::write_id3v2_tag(mp3, tag) &&
                    testing_support::write_id3v1_tag(mp3, QString(), QString(), QStringLiteral("Beyoncé"),
                                                     true);
         },
         {QStringLiteral("Pokémon"), QStringLiteral("Motörhead"), QStringLiteral("Beyoncé")}},
        // The table: Windows-1252 marks that Shift_JIS would read as kanji.
        {"windows-1252.mp3",
         [](const QString& mp3) {
             Id3Tag tag;
             tag.version = 3;
             // A hexadecimal escape swallows every hexadecimal digit that follows it. It ends
             // properly here because u and R are none; a text going on with a letter from a to f
             // would need its literal split after the escape.
             tag.raw_latin1_frames = {{"TIT2", "Mon C\x9cur Qui Bat"}, {"TPE1", "\x92Round Midnight"}};
             return testing_support::write_id3v2_tag(mp3, tag) &&
                    testing_support::write_raw_id3v1_tag(mp3, {}, {}, "Price 5\x80", true);
         },
         {QStringLiteral("Mon Cœur Qui Bat"), QStringLiteral("’Round Midnight"), QStringLiteral("Price 5€")}},
        {"mixed.mp3",
         [&](const QString& mp3) {
             Id3Tag tag;
             tag.version = 3;
             // The title is stored as real Unicode while the artist sits as raw Shift_JIS in the
             // same tag, so a tag with one sound field still needs its other fields looked at.
             tag.encoding = testing_support::TextEncoding::Utf16;
             tag.title = {QStringLiteral("夜明けの歌")};
             tag.raw_latin1_frames = {{"TPE1", sjis_artist}};
             return testing_support::write_id3v2_tag(mp3, tag);
         },
         {QStringLiteral("夜明けの歌"), QStringLiteral("歌手"), QStringLiteral("Unknown Album")}},
        // UTF-8 and code pages other than Shift_JIS in Latin-1 fields.
        {"utf-8.mp3",
         [](const QString& mp3) {
             // The title is Japanese and the others are Western, so UTF-8 has to be recognised by
             // its byte patterns and not by the language of the result.
             return write_coded_tag(mp3, {"テスト", "Ángel Parra", "B’Day"}, "UTF-8");
         },
         {QStringLiteral("テスト"), QStringLiteral("Ángel Parra"), QStringLiteral("B’Day")}},
        {"windows-1250.mp3",
         [](const QString& mp3) {
             return write_coded_tag(mp3, {"Šešelj", "Vlasta Třešňák", "Žižkov"}, "windows-1250");
         },
         {QStringLiteral("Šešelj"), QStringLiteral("Vlasta Třešňák"), QStringLiteral("Žižkov")}},
        {"windows-1251.mp3",
         [](const QString& mp3) {
             // Every Cyrillic letter here is a single byte above 0x7F. Taken as Latin-1, Кино
             // would come out as Êèíî, and four letters give little evidence to decide on.
             return write_coded_tag(mp3, {"Группа крови", "Кино", "Группа крови"}, "windows-1251");
         },
         {QStringLiteral("Группа крови"), QStringLiteral("Кино"), QStringLiteral("Группа крови")}},
        {"big5.mp3",
         [](const QString& mp3) {
             return write_coded_tag(mp3, {"月亮代表我的心", "鄧麗君", "鄧麗君精選"}, "windows-950");
         },
         {QStringLiteral("月亮代表我的心"), QStringLiteral("鄧麗君"), QStringLiteral("鄧麗君精選")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString mp3 = song(QStringLiteral("tags/") + QLatin1String(c.file));
        ASSERT_TRUE(c.prepare(mp3));
        const CliRun run = run_cli({QStringLiteral("tags"), mp3});
        ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
        const QStringList lines = run.out.split('\n');
        ASSERT_GE(lines.size(), 3) << run.out.toStdString();
        // Only the first three lines are compared, so the command may print further fields after
        // them. The size check above must stop the test when there are fewer.
        EXPECT_EQ(lines.mid(0, 3), (QStringList{QStringLiteral("TITLE\t") + c.expected[0],
                                                QStringLiteral("ARTIST\t") + c.expected[1],
                                                QStringLiteral("ALBUM\t") + c.expected[2]}))
            << run.out.toStdString();
    }
}

TEST_F(CliTest, PlanFindsThePictureOfAShiftJisTaggedSong)
{
    const QString mp3 = song(QStringLiteral("old/song.mp3"));
    testing_support::Id3Tag tag;
    tag.version = 3;
    // The album is the only text in the tag, and it is in Shift_JIS. The picture must still be
    // found in a tag whose text needs decoding.
    tag.raw_latin1_frames = {{"TALB", QByteArray("\x8e\x6c\x8b\x47")}}; // 四季
    tag.pictures = {{testing_support::PICTURE_FRONT_COVER,
                     QStringLiteral("image/jpeg"),
                     testing_support::picture_bytes(40, 40, "JPEG"),
                     {}}};
    ASSERT_TRUE(testing_support::write_id3v2_tag(mp3, tag));

    const CliRun run = run_cli({QStringLiteral("plan"), dir.file(QStringLiteral("old"))});
    ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
    // Trimming is harmless here because the last column is filled. Without --profile the planned
    // name carries _FHD, the same default size as the preview's.
    EXPECT_EQ(run.out.trimmed(), shown(QStringList({mp3, QStringLiteral("埋め込み"), mp3,
                                                    dir.file(QStringLiteral("old_MP4/song_FHD.mp4"))})
                                           .join('\t')));
}
// A fake FFmpeg that notes it started (with its pid), writes part of its output, waits for a go
// and only then finishes the MP4, provided the info panel it was given still exists.
QByteArray slow_ffmpeg(const QString& started, const QString& go)
{
    // The argument after the second -i is the info panel, and the last argument is the output. The
    // partial output is written before the started file, so a test that sees the latter can count
    // on the former. The wait has no limit of its own: a test must create the go file or see to it
    // that the process is killed.
    return "n=0; prev=\n"
           "for a; do\n"
           "  if [ \"$prev\" = -i ]; then n=$((n+1)); [ $n = 2 ] && info=\"$a\"; fi\n"
           "  prev=\"$a\"; last=\"$a\"\n"
           "done\n"
           "printf partial > \"$last\"\n"
           "echo $$ > " +
           QFile::encodeName(quoted(started)) +
           "\n"
           "while [ ! -e " +
           QFile::encodeName(quoted(go)) +
           " ]; do sleep 0.05; done\n"
           "[ -f \"$info\" ] || { echo \"info panel gone: $info\" >&2; exit 1; }\n" +
           testing_support::write_tiny_mp4_command("\"$last\"") + "\n";
}

TEST_F(CliTest, SecondRunForTheSameOutputFailsAtOnceAndTouchesNothing)
{
    const QString mp3 = song(QStringLiteral("s/a.mp3"));
    const QString cover = dir.file(QStringLiteral("s/a.png"));
    testing_support::write_picture(cover, 32, 32);
    const QString output = dir.file(QStringLiteral("s/a_SD.mp4"));
    testing_support::write_bytes(output, "old video");
    const QString started = dir.file(QStringLiteral("started"));
    const QString go = dir.file(QStringLiteral("go"));
    const CliWithFakeFfmpeg slow(slow_ffmpeg(started, go));
    // Both runs use the same arguments and so aim at the same output, which is what makes the
    // second one collide.
    const QStringList arguments{QStringLiteral("convert"), mp3, QStringLiteral("--profile"),
                                QStringLiteral("SD")};

    QProcess first;
    first.start(slow.program(), arguments);
    // Once the started file exists, the first run holds the output and its FFmpeg is at work.
    // Starting the second any sooner would leave open which of them comes first.
    ASSERT_TRUE(wait_for_file(started));
    const CliRun second = run_cli(arguments, slow.program(), 30000);
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_TRUE(second.err.contains(QStringLiteral("同じ保存先のMP4を別の変換が作成中です。\n\n%1\n\n"
                                                   "その変換が終わってから、もう一度お試しください。")
                                        .arg(output)))
        << second.err.toStdString();
    // Exactly one unfinished video, still with the first run's contents: the second neither began
    // one of its own nor removed or overwrote this one while backing out.
    const QStringList converting = testing_support::unfinished_videos(dir.file(QStringLiteral("s")));
    ASSERT_EQ(converting.size(), 1);
    EXPECT_EQ(testing_support::read_bytes(converting.front()), QByteArray("partial"));
    EXPECT_EQ(testing_support::read_bytes(output), QByteArray("old video"));

    // The script looks only for existence, so an empty file is enough to let it finish.
    testing_support::write_bytes(go, "");
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    // The first run completes as if nothing had happened and now replaces the old video, which was
    // intact until this point.
    EXPECT_EQ(testing_support::read_bytes(output), testing_support::tiny_mp4());
    EXPECT_EQ(QDir(dir.file(QStringLiteral("s"))).entryList({QStringLiteral("*__converting__*")}),
              QStringList());
    EXPECT_EQ(testing_support::unfinished_videos(dir.file(QStringLiteral("s"))), QStringList());
}

#ifndef Q_OS_WIN // POSIX signals and shell scripts
TEST_F(CliTest, CleanUpOfOneRunSparesTheFilesOfAnotherAndSweepsThoseOfAKilledOne)
{
    // Run A converts slowly into a folder; run B converts another song into the same folder and
    // cleans the shared work area when it ends, while A's FFmpeg still needs its info panel.
    const QString slow_song = song(QStringLiteral("in/slow.mp3"));
    const QString quick_song = song(QStringLiteral("in/quick.mp3"));
    testing_support::write_picture(dir.file(QStringLiteral("in/cover.png")), 32, 32);
    const QString out = dir.file(QStringLiteral("out"));
    QDir().mkpath(out);
    const QString started = dir.file(QStringLiteral("started"));
    const QString go = dir.file(QStringLiteral("go"));
    const CliWithFakeFfmpeg slow(slow_ffmpeg(started, go));

    QProcess a;
    a.start(slow.program(), {QStringLiteral("convert"), slow_song, QStringLiteral("--out"), out,
                             QStringLiteral("--profile"), QStringLiteral("SD")});
    // Run B must not start before A has its work files in place, or its clean-up would have
    // nothing of A's to spare.
    ASSERT_TRUE(wait_for_file(started));
    const CliRun b = run_cli({QStringLiteral("convert"), quick_song, QStringLiteral("--out"), out,
                              QStringLiteral("--profile"), QStringLiteral("SD")});
    EXPECT_EQ(b.exit_code, 0) << b.err.toStdString();
    // Released only after B has ended and cleaned up. The script then checks for its info panel
    // and fails with status 1 if B took it away, so A's status 0 below is the real proof.
    testing_support::write_bytes(go, "");
    ASSERT_TRUE(a.waitForFinished(30000));
    EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
    EXPECT_EQ(testing_support::read_bytes(out + QStringLiteral("/slow_SD.mp4")), testing_support::tiny_mp4());
    // A was the last run using the folder, so its own clean-up can remove the work area that B had
    // to leave.
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/temp")));

    // A run killed outright leaves no FFmpeg running; its files go with the next clean-up, and
    // its lock on the output does not block the next run.
    QFile::remove(started);
    QFile::remove(go);
    QProcess killed;
    killed.start(slow.program(), {QStringLiteral("convert"), slow_song, QStringLiteral("--out"), out,
                                  QStringLiteral("--profile"), QStringLiteral("SD")});
    ASSERT_TRUE(wait_for_file(started));
    const pid_t ffmpeg_pid = testing_support::read_bytes(started).trimmed().toInt();
    // A failed conversion gives 0, and kill() takes 0 or a negative number as a whole process
    // group, possibly the test's own. The test must stop before such a value gets that far.
    ASSERT_GT(ffmpeg_pid, 0);
    ::kill(static_cast<pid_t>(killed.processId()), SIGKILL);
    // SIGKILL cannot be caught, so the program had no chance to tidy up or to stop its FFmpeg by
    // itself.
    ASSERT_TRUE(killed.waitForFinished(10000));
    bool ffmpeg_gone = false;
    // Allows about five seconds, 100 rounds of 50 ms, because the end of the child follows that of
    // its parent with some delay.
    for (int i = 0; i < 100 && !ffmpeg_gone; ++i) {
        ffmpeg_gone = !is_running(ffmpeg_pid);
        QThread::msleep(50);
    }
    EXPECT_TRUE(ffmpeg_gone) << "FFmpeg outlived kovalin-cli";
    // If the check failed, the script would loop for ever waiting for its go file, so the test
    // ends it here.
    if (!ffmpeg_gone)
        ::kill(ffmpeg_pid, SIGKILL);
    // Makes sure there is something left to sweep; otherwise the checks after the next run would
    // pass without showing anything.
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/temp")));

    // Converts the same song to the same output, so it meets both the lock and the files that the
    // killed run left behind.
    const CliRun next = run_cli({QStringLiteral("convert"), slow_song, QStringLiteral("--out"), out,
                                 QStringLiteral("--profile"), QStringLiteral("SD")});
    EXPECT_EQ(next.exit_code, 0) << next.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/temp")));
    // Hidden entries are included, so a leftover lock or partial file with a leading dot would
    // also be noticed. Only the two finished videos may remain.
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("quick_SD.mp4"), QStringLiteral("slow_SD.mp4")}));
}
#endif

#ifndef Q_OS_WIN // POSIX process groups and signals
TEST_F(CliTest, SignalToTheWholeProcessGroupIsACancellation)
{
    // As from a terminal's Ctrl-C or `timeout`: FFmpeg gets the signal too and ends by itself,
    // possibly before kovalin-cli's next look at its flag.
    const QString mp3 = song(QStringLiteral("g/a.mp3"));
    testing_support::write_picture(dir.file(QStringLiteral("g/a.png")), 32, 32);
    const QString output = dir.file(QStringLiteral("g/a_SD.mp4"));
    testing_support::write_bytes(output, "old video");
    const QString started = dir.file(QStringLiteral("started"));
    // The trap makes the script end with 255 on either signal, as FFmpeg does when it is
    // interrupted. The shell runs a trap only after its current command ends, so the short sleep
    // keeps the reaction quick. The started file comes after the trap is set, and so no signal can
    // arrive too early.
    const CliWithFakeFfmpeg ffmpeg(
        "trap 'exit 255' INT TERM\nfor last; do :; done\nprintf partial > \"$last\"\n"
        "touch " +
        QFile::encodeName(quoted(started)) + "\nwhile :; do sleep 0.05; done\n");
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        // Left over from the first round, the file would end the wait before the second process is
        // ready for its signal.
        QFile::remove(started);
        QProcess process;
        // Runs in the child before the program starts and makes it the leader of a new process
        // group whose number is its own pid. That number, negated in the call to kill() below,
        // reaches the program and its FFmpeg together but not the test itself.
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
        process.start(ffmpeg.program(),
                      {QStringLiteral("convert"), mp3, QStringLiteral("--profile"), QStringLiteral("SD")});
        ASSERT_TRUE(wait_for_file(started));
        ::kill(-static_cast<pid_t>(process.processId()), signal);
        ASSERT_TRUE(process.waitForFinished(20000));
        const QString err = QString::fromUtf8(process.readAllStandardError());
        // SIGTERM gives 130 as well: the status stands for a cancellation, whichever signal
        // brought it about.
        EXPECT_EQ(process.exitCode(), 130) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("変換をキャンセルしました。"))) << err.toStdString();
        // The script's own exit status of 255 looks like a failed conversion. It must not be
        // reported as one, even when it is noticed before the signal flag.
        EXPECT_FALSE(err.contains(QStringLiteral("変換を完了できませんでした。")));
        EXPECT_EQ(testing_support::read_bytes(output), QByteArray("old video"));
    }
}
#endif
