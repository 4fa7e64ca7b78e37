#include "engine/app_paths.h"
#include "engine/encoding/converting_output.h"
#include "engine/encoding/encoding_run.h"
#include "engine/errors.h"
#include "engine/file_lock.h"
#include "engine/process_folders.h"
#include "engine/work_area.h"
#include "support/damaged_pictures.h"
#include "support/fixtures.h"
#include "support/lock_files.h"
#include "support/tagging.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <thread>

using namespace converter;
using namespace testing_support;

namespace {

const QString MP3_NOT_FOUND = QStringLiteral("MP3ファイルが見つかりません。");
const QString NOT_AN_MP3 = QStringLiteral("MP3形式のファイルを選択してください。");
const QString COVER_NOT_FOUND = QStringLiteral("ジャケット画像が見つかりません。");
const QString NOT_A_COVER_PICTURE = QStringLiteral("ジャケット画像はJPG、JPEG、PNG形式を選択してください。");
const QString COVER_DAMAGED =
    QStringLiteral("ジャケット画像を読み込めませんでした。\n画像ファイルが壊れているか、大きすぎます。");
const QString NOT_AN_MP4 = QStringLiteral("保存先の拡張子は.mp4にしてください。");
const QString BAD_PROFILE = QStringLiteral("出力サイズの設定が正しくありません。");
const QString START_OR_SAVE_FAILED = QStringLiteral("ffmpegを起動またはMP4を保存できませんでした。");
const QString FAILED_HEADLINE = QStringLiteral("MP4変換に失敗しました。\n\n");
const QString NO_RESPONSE_HEADLINE =
    QStringLiteral("FFmpegが60秒以上応答しなかったため、変換を中止しました。\n\n");
const QString NO_TEMPORARY_OUTPUT =
    QStringLiteral("変換処理は終了しましたが、一時MP4ファイルを確認できません。");

#ifdef Q_OS_WIN
const QString MISSING_FFMPEG = QStringLiteral("同梱されているffmpeg.exeが見つかりません。\n\n"
                                              "Kovalin.exe と同じフォルダー内の次の場所を確認してください。\n"
                                              "ffmpeg\\ffmpeg.exe");
#else
const QString MISSING_FFMPEG =
    QStringLiteral("同梱されているffmpegが見つかりません。\n\n"
                   "engine_encoding_run_test と同じフォルダー内の次の場所を確認してください。\n"
                   "ffmpeg/ffmpeg");
#endif

const QByteArray OLD_MP4 = QByteArray("an older video that must survive every failure");

// The outcome of a call: nothing, a ConversionError message, a cancellation or a general error.
struct Outcome {
    enum Kind { Returned, Error, Cancelled, General } kind = Returned;
    QString message;
};

Outcome outcome_of(const std::function<void()>& call)
{
    try {
        call();
    } catch (const ConversionError& error) {
        return {Outcome::Error, error.message()};
    } catch (const ConversionCancelled&) {
        return {Outcome::Cancelled, {}};
    } catch (const std::exception& error) {
        return {Outcome::General, general_error_text(error)};
    }
    return {};
}

class EncodingRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mp3 = root.file(QStringLiteral("in/曲 one.mp3"));
        cover = root.file(QStringLiteral("in/cover.jpg"));
        output_folder = root.file(QStringLiteral("out"));
        output = QDir(output_folder).filePath(QStringLiteral("曲 one_FHD.mp4"));
        ASSERT_TRUE(copy_sample_mp3(mp3));
        ASSERT_TRUE(write_picture(cover, 200, 120));
        ASSERT_TRUE(QDir().mkpath(output_folder));
    }

    void TearDown() override
    {
        set_ffmpeg_executable_for_testing({});
        set_font_file_for_testing({});
        set_stall_limit_for_testing({});
        set_lock_refresh_interval_for_testing({});
        cleanup_temp_files(); // also gives this process's lock on the work area up
    }

    // Points FFMPEG at a shell script with the given body.
    QString fake_ffmpeg(const QByteArray& body)
    {
        const QString script = root.file(QStringLiteral("fake/ffmpeg"));
        EXPECT_TRUE(write_bytes(script, "#!/bin/sh\n" + body));
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        set_ffmpeg_executable_for_testing(script);
        return script;
    }

    Outcome run(const QString& profile = QStringLiteral("FHD"), const std::atomic<bool>* cancel = nullptr)
    {
        return outcome_of([&] { convert(mp3, cover, output, profile, cancel); });
    }

    // Nothing of the run is left: no temporary output, no output lock, no log file, no info
    // panel in any process's work area.
    void expect_no_leftovers(const QString& folder) const
    {
        EXPECT_TRUE(QDir(folder)
                        .entryList({QStringLiteral("*.__converting__.*")}, QDir::AllEntries | QDir::Hidden)
                        .isEmpty());
        EXPECT_TRUE(unfinished_videos(folder).isEmpty());
        const QStringList engine_files = files_under(QDir(folder).filePath(QStringLiteral("temp")),
                                                     {QStringLiteral("info_*"), QStringLiteral("ffmpeg_*")});
        EXPECT_TRUE(engine_files.isEmpty()) << engine_files.join(u' ').toStdString();
    }

    static QStringList files_under(const QString& folder, const QStringList& patterns)
    {
        QStringList found;
        QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

    TempFolder root;
    QString mp3;
    QString cover;
    QString output_folder;
    QString output;
};

} // namespace

// ---- validate_environment / validate_single_files ----

TEST_F(EncodingRunTest, MissingFfmpegNamesWhereToLook)
{
    set_ffmpeg_executable_for_testing(root.file(QStringLiteral("nowhere/ffmpeg")));
    Outcome outcome = outcome_of(validate_environment);
    EXPECT_EQ(outcome.kind, Outcome::Error);
    EXPECT_EQ(outcome.message, MISSING_FFMPEG);

    set_ffmpeg_executable_for_testing(root.path()); // a folder is no program
    EXPECT_EQ(outcome_of(validate_environment).message, MISSING_FFMPEG);

    // The environment is checked before the inputs, and by convert too.
    outcome =
        outcome_of([&] { validate_single_files(root.file(QStringLiteral("gone.mp3")), cover, output); });
    EXPECT_EQ(outcome.message, MISSING_FFMPEG);
    EXPECT_EQ(run().message, MISSING_FFMPEG);

    set_ffmpeg_executable_for_testing({});
    EXPECT_EQ(outcome_of(validate_environment).kind, Outcome::Returned);
}

struct InputCase {
    const char* name;
    const char* mp3; // relative to the test folder; created as a file unless it ends in "/"
    const char* cover;
    const char* output;
    const char* expected; // message, or "" when every check passes
};

class SingleFilesTest : public EncodingRunTest {
protected:
    QString make(const char* relative, bool create)
    {
        QString name = QString::fromUtf8(relative);
        if (!create)
            return root.file(name);
        if (name.endsWith(u'/')) {
            name.chop(1);
            EXPECT_TRUE(QDir().mkpath(root.file(name)));
        } else {
            EXPECT_TRUE(write_bytes(root.file(name), "x"));
        }
        return root.file(name);
    }
};

const InputCase INPUT_CASES[] = {
    InputCase{"AllGood", "a.mp3", "a.png", "a.mp4", ""},
    InputCase{"ExtensionsIgnoreCase", "SONG.MP3", "Cover.JPG", "Out.Mp4", ""},
    InputCase{"JpegExtension", "a.mp3", "a.jpeg", "a.mp4", ""},
    InputCase{"Mp3Missing", "missing.mp3", "missing.png", "a.wav", "MP3ファイルが見つかりません。"},
    InputCase{"Mp3IsAFolder", "folder.mp3/", "a.png", "a.mp4", "MP3ファイルが見つかりません。"},
    InputCase{"Mp3WrongExtension", "a.wav", "missing.png", "a.mp4", "MP3形式のファイルを選択してください。"},
    InputCase{"Mp3WithoutExtension", ".mp3", "a.png", "a.mp4", "MP3形式のファイルを選択してください。"},
    InputCase{"CoverMissing", "a.mp3", "missing.png", "a.wav", "ジャケット画像が見つかりません。"},
    InputCase{"CoverIsAFolder", "a.mp3", "x.jpg/", "a.mp4", "ジャケット画像が見つかりません。"},
    InputCase{"CoverWebp", "a.mp3", "a.webp", "a.mp4",
              "ジャケット画像はJPG、JPEG、PNG形式を選択してください。"},
    InputCase{"CoverGif", "a.mp3", "a.gif", "a.wav",
              "ジャケット画像はJPG、JPEG、PNG形式を選択してください。"},
    InputCase{"OutputNotMp4", "a.mp3", "a.png", "a.mov", "保存先の拡張子は.mp4にしてください。"},
    InputCase{"OutputWithoutExtension", "a.mp3", "a.png", "mp4", "保存先の拡張子は.mp4にしてください。"}};

TEST_F(SingleFilesTest, FirstFailedCheckGivesItsMessage)
{
    for (const InputCase& c : INPUT_CASES) {
        SCOPED_TRACE(c.name);
        const QString mp3_path = make(c.mp3, !QString::fromUtf8(c.mp3).startsWith(QLatin1String("missing")));
        const QString cover_path =
            make(c.cover, !QString::fromUtf8(c.cover).startsWith(QLatin1String("missing")));
        const Outcome outcome =
            outcome_of([&] { validate_single_files(mp3_path, cover_path, root.file(c.output)); });
        EXPECT_EQ(outcome.message, QString::fromUtf8(c.expected));
        EXPECT_EQ(outcome.kind, *c.expected ? Outcome::Error : Outcome::Returned);
    }
}

// ---- convert: checks before the run ----

TEST_F(EncodingRunTest, ProfileIsCheckedBeforeTheInputs)
{
    const Outcome outcome = outcome_of([&] {
        convert(root.file(QStringLiteral("gone.mp3")), cover, output, QStringLiteral("HD"), nullptr);
    });
    EXPECT_EQ(outcome.kind, Outcome::Error);
    EXPECT_EQ(outcome.message, BAD_PROFILE);
}

TEST_F(EncodingRunTest, CancelFlagSetBeforeTheRunWritesNothing)
{
    fake_ffmpeg("touch '" + QFile::encodeName(root.file(QStringLiteral("ran"))) + "'\n");
    output = root.file(QStringLiteral("new folder/song_FHD.mp4"));
    const std::atomic<bool> cancel{true};
    EXPECT_EQ(run(QStringLiteral("FHD"), &cancel).kind, Outcome::Cancelled);
    EXPECT_FALSE(QFileInfo::exists(root.file(QStringLiteral("new folder"))));
    EXPECT_FALSE(QFileInfo::exists(root.file(QStringLiteral("ran"))));
    // The work area already points at the output folder.
    EXPECT_EQ(temp_dir(), QDir(absolute_path(root.file(QStringLiteral("new folder"))))
                              .filePath(QStringLiteral("temp/") + own_process_folder_name()));
}

TEST_F(EncodingRunTest, CoverThatIsNoPictureIsRefusedBeforeFfmpeg)
{
    // FFmpeg would loop for ever over a still picture it cannot decode.
    fake_ffmpeg("touch '" + QFile::encodeName(root.file(QStringLiteral("ran"))) + "'\n");
    const QString existing_bytes = QStringLiteral("old video");
    ASSERT_TRUE(write_bytes(output, existing_bytes.toUtf8()));
    for (const QByteArray& content :
         {QByteArray("not a picture"), QByteArray(), QByteArray("GIF89a\x01\x00\x01\x00")}) {
        cover = root.file(QStringLiteral("fake.jpg"));
        ASSERT_TRUE(write_bytes(cover, content));
        const Outcome outcome = run(QStringLiteral("SD"), nullptr);
        EXPECT_EQ(outcome.kind, Outcome::Error);
        EXPECT_EQ(outcome.message, NOT_A_COVER_PICTURE);
    }
    EXPECT_FALSE(QFileInfo::exists(root.file(QStringLiteral("ran"))));
    EXPECT_EQ(testing_support::read_bytes(output), existing_bytes.toUtf8());
}

TEST_F(EncodingRunTest, DamagedOrOversizedCoverIsRefusedBeforeFfmpeg)
{
    // FFmpeg would retry a still it cannot decode for ever, or spend minutes and gigabytes on it.
    // The cover check may ask FFmpeg whether it decodes the picture (-f null); that question goes
    // to the real one, and only the encoding run counts.
    fake_ffmpeg("case \" $* \" in *' -f null '*) exec '" + QFile::encodeName(system_ffmpeg()) +
                "' \"$@\";; esac\n"
                "touch '" +
                QFile::encodeName(root.file(QStringLiteral("ran"))) + "'\n");
    ASSERT_TRUE(write_bytes(output, OLD_MP4));
    for (const DamagedPicture& picture : damaged_pictures()) {
        SCOPED_TRACE(picture.name);
        cover = root.file(QStringLiteral("covers/") + QLatin1String(picture.name));
        ASSERT_TRUE(write_bytes(cover, picture.bytes));
        const Outcome outcome = run(QStringLiteral("SD"), nullptr);
        EXPECT_EQ(outcome.kind, Outcome::Error);
        EXPECT_EQ(outcome.message, COVER_DAMAGED);
    }
    EXPECT_FALSE(QFileInfo::exists(root.file(QStringLiteral("ran"))));
    EXPECT_EQ(read_bytes(output), OLD_MP4);
    expect_no_leftovers(output_folder);
}

// ---- convert: the FFmpeg run, with a fake FFmpeg that records what it was given ----

// Records its arguments one per line, notes a leftover output and writes a small output.
QByteArray recording_script(const QString& arguments_file, const QString& leftover_file)
{
    return "for last; do :; done\n"
           "printf '%s\\n' \"$@\" > '" +
           QFile::encodeName(arguments_file) +
           "'\n"
           "[ -e \"$last\" ] && touch '" +
           QFile::encodeName(leftover_file) + "'\n" + write_tiny_mp4_command("\"$last\"") + "\n";
}

QStringList expected_arguments(const QString& profile, const QString& cover, const QString& info,
                               const QString& mp3, const QString& output)
{
    const bool sd = profile == QLatin1String("SD");
    const QString graph =
        sd ? QStringLiteral(
                 "[0:v]scale=360:360:force_original_aspect_ratio=decrease,pad=360:360:(ow-iw)/2:(oh-ih)/2:"
                 "black,pad=360:480:(ow-iw)/2:60:black,setsar=1,loop=loop=-1:size=1[left];"
                 "[1:v]scale=360:480,setsar=1[right];[left][right]hstack=inputs=2,format=yuv420p[v]")
           : QStringLiteral(
                 "[0:v]scale=960:960:force_original_aspect_ratio=decrease,pad=960:960:(ow-iw)/2:(oh-ih)/2:"
                 "black,pad=960:1080:(ow-iw)/2:60:black,setsar=1,loop=loop=-1:size=1[left];"
                 "[1:v]scale=960:1080,setsar=1[right];[left][right]hstack=inputs=2,format=yuv420p[v]");
    // The cover's reader follows its signature, not its name.
    const QString cover_reader = read_bytes(cover).startsWith("\xff\xd8\xff") ? "jpeg_pipe" : "png_pipe";
    // clang-format off
    QStringList arguments{"-y", "-progress", "pipe:1", "-framerate", "1", "-f", cover_reader, "-i", cover, "-f", "png_pipe", "-i", info,
                          "-i", mp3,
                          "-filter_complex", graph, "-map", "[v]", "-map", "2:a:0",
                          "-c:v", "libx264", "-preset", "medium", "-tune", "stillimage", "-r", "30"};
    if (sd) {
        arguments << QStringList{"-profile:v", "baseline", "-level:v", "3.0", "-pix_fmt", "yuv420p",
                                 "-b:v", "2000k", "-maxrate", "4000k", "-bufsize", "8000k", "-tag:v", "avc1"};
    } else {
        arguments << QStringList{"-pix_fmt", "yuv420p"};
    }
    arguments << QStringList{"-c:a", "aac", "-profile:a", "aac_low", "-b:a", "192k", "-ar", "44100", "-ac", "2",
                             "-movflags", "+faststart", "-shortest",
                             "-fflags", "+shortest", "-max_interleave_delta", "100M", output};
    // clang-format on
    return arguments;
}

struct ArgumentCase {
    const char* name;
    const char* profile;     // as the caller writes it
    const char* profile_key; // the profile it must select
    const char* folder;
    const char* mp3_name;
    const char* cover_name;
    const char* output_name;
    const char* cover_format = nullptr; // as the extension says when not given
};

const ArgumentCase ARGUMENT_CASES[] = {
    ArgumentCase{"Fhd", "FHD", "FHD", "plain", "song.mp3", "cover.png", "song_FHD.mp4"},
    ArgumentCase{"SdInLowerCase", "sd", "SD", "plain", "song.mp3", "cover.jpeg", "song_SD.mp4"},
    // A PNG named .jpg is read as the PNG it is.
    ArgumentCase{"PngNamedJpg", "FHD", "FHD", "plain", "song.mp3", "png-inside.jpg", "song_FHD.mp4", "PNG"},
    ArgumentCase{"BlanksQuotesDashAndJapanese", "FHD", "FHD", "a 'b' \"c\" フォルダ", "-曲 \"名\" 'x'.mp3",
                 "-i cover.jpg", "-y 出力 $HOME `x`.mp4"}};

TEST_F(EncodingRunTest, FfmpegGetsTheFixedListWithAbsolutePaths)
{
    for (const ArgumentCase& c : ARGUMENT_CASES) {
        SCOPED_TRACE(c.name);
        const QString folder = root.file(QString::fromUtf8(c.folder));
        mp3 = QDir(folder).filePath(QString::fromUtf8(c.mp3_name));
        cover = QDir(folder).filePath(QString::fromUtf8(c.cover_name));
        output = QDir(folder).filePath(QString::fromUtf8(c.output_name));
        ASSERT_TRUE(copy_sample_mp3(mp3));
        ASSERT_TRUE(write_picture(cover, 50, 50, QColor(200, 40, 40), c.cover_format));
        ASSERT_TRUE(write_bytes(output, OLD_MP4));
        // FFmpeg writes into this process's own folder of the output folder's work area.
        set_temp_directory(folder);
        ensure_temp_dir();
        const QString converting = ffmpeg_output_path(mp3);
        ASSERT_TRUE(write_bytes(converting, "left over from an interrupted run"));
        const QString arguments_file = root.file(QStringLiteral("arguments.txt"));
        const QString leftover_file = root.file(QStringLiteral("leftover-seen"));
        fake_ffmpeg(recording_script(arguments_file, leftover_file));

        // Called with paths relative to the folder: FFmpeg must still get absolute ones.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(folder);
        const Outcome outcome = outcome_of([&] {
            convert(QFileInfo(mp3).fileName(), QFileInfo(cover).fileName(), QFileInfo(output).fileName(),
                    QString::fromUtf8(c.profile), nullptr);
        });
        QDir::setCurrent(previous);
        ASSERT_EQ(outcome.kind, Outcome::Returned) << outcome.message.toStdString();

        const QString info = info_image_path(QString::fromUtf8(c.profile_key), mp3);
        QStringList recorded = QString::fromUtf8(read_bytes(arguments_file)).split(u'\n');
        recorded.removeLast();
        EXPECT_EQ(recorded, expected_arguments(QString::fromUtf8(c.profile_key), absolute_path(cover), info,
                                               absolute_path(mp3), absolute_path(converting)));
        EXPECT_FALSE(QFileInfo::exists(leftover_file))
            << "the leftover output was not removed before FFmpeg started";
        EXPECT_EQ(read_bytes(output), tiny_mp4());
        expect_no_leftovers(folder);
    }
}

// ---- convert: failures ----

struct FaultCase {
    const char* name;
    QByteArray script; // empty: FFmpeg is missing
    Outcome::Kind kind;
    QString message;
};

const FaultCase FAULT_CASES[] = {
    FaultCase{"FfmpegMissing", {}, Outcome::Error, MISSING_FFMPEG},
    FaultCase{"ExitOneWithoutOutput", "exit 1\n", Outcome::Error, FAILED_HEADLINE},
    FaultCase{"ExitOneAfterWritingTheOutput", "for last; do :; done\nprintf x > \"$last\"\nexit 1\n",
              Outcome::Error, FAILED_HEADLINE},
    FaultCase{"KilledBySignal", "kill -KILL $$\n", Outcome::Error, FAILED_HEADLINE},
    FaultCase{"ExitZeroWithoutOutput", "printf 'all fine\\n' >&2\nexit 0\n", Outcome::Error,
              NO_TEMPORARY_OUTPUT},
    FaultCase{"OutputOnStandardOutputOnly", "printf 'not shown' \nexit 3\n", Outcome::Error, FAILED_HEADLINE},
    FaultCase{"UndecodableOutput", "printf '\\r\\n bad \\377 byte\\r\\n\\r\\n' >&2\nexit 1\n", Outcome::Error,
              FAILED_HEADLINE + QStringLiteral("bad \uFFFD byte")}};

TEST_F(EncodingRunTest, ExistingMp4SurvivesAndNothingIsLeftBehind)
{
    for (const FaultCase& c : FAULT_CASES) {
        SCOPED_TRACE(c.name);
        if (c.script.isEmpty())
            set_ffmpeg_executable_for_testing(root.file(QStringLiteral("missing/ffmpeg")));
        else
            fake_ffmpeg(c.script);
        ASSERT_TRUE(write_bytes(output, OLD_MP4));

        const Outcome outcome = run();
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(read_bytes(output), OLD_MP4);
        expect_no_leftovers(output_folder);
    }
}

TEST_F(EncodingRunTest, FailureMessageKeepsTheLast1800CharactersAsLines)
{
    // 3,000 characters of progress lines ended by CR, as FFmpeg writes them, then the error.
    QByteArray progress;
    for (int frame = 0; progress.size() < 3000; ++frame)
        progress +=
            "frame=" + QByteArray::number(frame).rightJustified(5, ' ') + " fps= 30 q=-1.0 size=  1kB\r";
    const QByteArray written =
        "ffmpeg version x\r\n  built with gcc\n" + progress + "\nError opening output 出力\r\n";
    ASSERT_GE(written.size(), 3000);
    const QString stderr_file = root.file(QStringLiteral("stderr.txt"));
    ASSERT_TRUE(write_bytes(stderr_file, written));
    fake_ffmpeg("cat '" + QFile::encodeName(stderr_file) + "' >&2\nexit 1\n");
    ASSERT_TRUE(write_bytes(output, OLD_MP4));

    const Outcome outcome = run();
    ASSERT_EQ(outcome.kind, Outcome::Error);
    ASSERT_TRUE(outcome.message.startsWith(FAILED_HEADLINE));
    const QString shown = outcome.message.mid(FAILED_HEADLINE.size());
    QString all = QString::fromUtf8(written);
    all.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    all = all.trimmed();
    EXPECT_EQ(shown.size(), 1800);
    EXPECT_EQ(shown, all.right(1800));
    EXPECT_FALSE(shown.contains(u'\r'));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Error opening output 出力")));
    EXPECT_EQ(read_bytes(output), OLD_MP4);
    expect_no_leftovers(output_folder);
}

TEST_F(EncodingRunTest, ProgramThatCannotBeStartedIsASaveFailure)
{
    const QString script = fake_ffmpeg("exit 0\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner); // not executable, even for root
    ASSERT_TRUE(write_bytes(output, OLD_MP4));
    try {
        convert(mp3, cover, output, QStringLiteral("FHD"), nullptr);
        FAIL() << "convert succeeded";
    } catch (const ConversionError& error) {
        EXPECT_EQ(error.message(), START_OR_SAVE_FAILED);
        EXPECT_TRUE(error.cause());
    }
    EXPECT_EQ(read_bytes(output), OLD_MP4);
    expect_no_leftovers(output_folder);
}

TEST_F(EncodingRunTest, RenameThatFailsIsASaveFailure)
{
    // The final name is taken by a folder: FFmpeg succeeds, the rename cannot replace it.
    fake_ffmpeg("for last; do :; done\n" + write_tiny_mp4_command("\"$last\"") + "\n");
    ASSERT_TRUE(write_bytes(QDir(output).filePath(QStringLiteral("keep.txt")), OLD_MP4));
    try {
        convert(mp3, cover, output, QStringLiteral("FHD"), nullptr);
        FAIL() << "convert succeeded";
    } catch (const ConversionError& error) {
        EXPECT_EQ(error.message(), START_OR_SAVE_FAILED);
        EXPECT_TRUE(error.cause());
    }
    EXPECT_EQ(read_bytes(QDir(output).filePath(QStringLiteral("keep.txt"))), OLD_MP4);
    expect_no_leftovers(output_folder);
}

TEST_F(EncodingRunTest, OutputFolderThatCannotBeCreatedIsAGeneralError)
{
    // Permissions do not stop root; a regular file where a folder must go stops everyone.
    fake_ffmpeg("exit 0\n");
    const QString blocker = root.file(QStringLiteral("blocker"));
    ASSERT_TRUE(write_bytes(blocker, OLD_MP4));
    output = QDir(blocker).filePath(QStringLiteral("sub/song_FHD.mp4"));
    const Outcome outcome = run();
    EXPECT_EQ(outcome.kind, Outcome::General);
    EXPECT_TRUE(outcome.message.startsWith(QStringLiteral("FileSystemError: ")))
        << outcome.message.toStdString();
    EXPECT_EQ(read_bytes(blocker), OLD_MP4);

    // The same when only the work area is blocked.
    output = QDir(output_folder).filePath(QStringLiteral("song_FHD.mp4"));
    ASSERT_TRUE(write_bytes(QDir(output_folder).filePath(QStringLiteral("temp")), "a file named temp"));
    EXPECT_EQ(run().kind, Outcome::General);
    EXPECT_FALSE(QFileInfo::exists(output));
    expect_no_leftovers(output_folder);
}

TEST_F(EncodingRunTest, InfoPanelThatCannotBeRenderedStopsBeforeFfmpeg)
{
    const QString ran = root.file(QStringLiteral("ran"));
    fake_ffmpeg("touch '" + QFile::encodeName(ran) + "'\n");
    set_font_file_for_testing(root.file(QStringLiteral("no such font.ttc")));
    ASSERT_TRUE(write_bytes(output, OLD_MP4));
    const Outcome outcome = run();
    EXPECT_EQ(outcome.kind, Outcome::Error);
    EXPECT_FALSE(outcome.message.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(ran));
    EXPECT_EQ(read_bytes(output), OLD_MP4);
    expect_no_leftovers(output_folder);
}

// Sets the flag from another thread once the file exists, as the window does from the GUI thread.
class CancelWhen {
public:
    CancelWhen(std::atomic<bool>& flag, std::function<bool()> ready)
        : thread_([&flag, ready = std::move(ready), this] {
              while (!stop_ && !ready())
                  QThread::msleep(20);
              flag = true;
          })
    {
    }
    ~CancelWhen()
    {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

#ifndef Q_OS_WIN // POSIX signals and process ids
TEST_F(EncodingRunTest, CancelKillsAnFfmpegThatIgnoresTerminate)
{
    const QString pid_file = root.file(QStringLiteral("pid"));
    fake_ffmpeg("trap '' TERM\necho $$ > '" + QFile::encodeName(pid_file) +
                "'\nfor last; do :; done\nprintf partial > \"$last\"\nexec sleep 60\n");
    ASSERT_TRUE(write_bytes(output, OLD_MP4));
    std::atomic<bool> cancel{false};
    Outcome outcome;
    {
        CancelWhen canceller(cancel, [&] { return QFileInfo(pid_file).size() > 0; });
        outcome = run(QStringLiteral("FHD"), &cancel);
    }
    EXPECT_EQ(outcome.kind, Outcome::Cancelled) << outcome.message.toStdString();
    const pid_t pid = read_bytes(pid_file).trimmed().toInt();
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0) << "the fake FFmpeg still runs";
    EXPECT_EQ(read_bytes(output), OLD_MP4);
    expect_no_leftovers(output_folder);
}
#endif

// A video that another program holds open stays after the run: the run names it, in the
// cancellation or at the end of the failure's message, and says nothing of having removed it.
// (The removal is refused through the test seam; tests/windows holds the file open for real.)
TEST_F(EncodingRunTest, VideoThatCannotBeRemovedIsNamed)
{
    const QString video = unfinished_video(output_folder, mp3);
    set_file_removal_for_testing([&](const QString& path) { return path != video && QFile::remove(path); });
    struct Ending {
        QByteArray script;
        bool cancel;
    };
    const QByteArray partial = "for last; do :; done\nprintf partial > \"$last\"\n";
    for (const Ending& ending : {Ending{partial + "exec sleep 60\n", true}, Ending{partial + "exit 1\n", false}}) {
        SCOPED_TRACE(ending.script.toStdString());
        fake_ffmpeg(ending.script);
        std::atomic<bool> cancel{false};
        QStringList left_behind;
        QString message;
        try {
            std::optional<CancelWhen> canceller;
            if (ending.cancel)
                canceller.emplace(cancel, [&] { return QFileInfo::exists(video); });
            convert(mp3, cover, output, QStringLiteral("FHD"), &cancel);
            ADD_FAILURE() << "convert succeeded";
        } catch (const ConversionCancelled& cancellation) {
            left_behind = cancellation.left_behind();
        } catch (const ConversionError& error) {
            message = error.message();
        }
        EXPECT_TRUE(QFileInfo::exists(video));
        if (ending.cancel) {
            EXPECT_EQ(left_behind, QStringList{video});
        } else {
            EXPECT_EQ(message, FAILED_HEADLINE + QStringLiteral("\n\n一時MP4ファイルを削除できませんでした。"
                                                                "ほかのプログラムが使用している可能性があります。\n") +
                                   QDir::toNativeSeparators(video));
        }
        // The run's other files went all the same.
        EXPECT_TRUE(files_under(output_folder, {QStringLiteral("info_*"), QStringLiteral("ffmpeg_*.log")}).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(output));
    }
    set_file_removal_for_testing({});
}

// ---- convert with the real FFmpeg ----

struct StreamFacts {
    QJsonObject video;
    QJsonObject audio;
    double duration = -1;
};

std::optional<StreamFacts> probe(const QString& file)
{
    QProcess ffprobe;
    ffprobe.start(system_ffprobe(),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                   QStringLiteral("-show_format"), QStringLiteral("-of"), QStringLiteral("json"), file});
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return std::nullopt;
    const QJsonObject root = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    StreamFacts facts;
    for (const QJsonValue& stream : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject object = stream.toObject();
        const QString type = object.value(QStringLiteral("codec_type")).toString();
        if (type == QLatin1String("video") && facts.video.isEmpty())
            facts.video = object;
        else if (type == QLatin1String("audio") && facts.audio.isEmpty())
            facts.audio = object;
    }
    facts.duration = root.value(QStringLiteral("format"))
                         .toObject()
                         .value(QStringLiteral("duration"))
                         .toString()
                         .toDouble();
    return facts;
}

// Names of the top-level boxes of an MP4, in file order.
QStringList top_level_boxes(const QString& file)
{
    const QByteArray bytes = read_bytes(file);
    QStringList boxes;
    qint64 pos = 0;
    while (pos + 8 <= bytes.size()) {
        qint64 size = qFromBigEndian<quint32>(bytes.constData() + pos);
        if (size == 1 && pos + 16 <= bytes.size())
            size = qFromBigEndian<quint64>(bytes.constData() + pos + 8);
        boxes << QString::fromLatin1(bytes.mid(pos + 4, 4));
        if (size < 8)
            break;
        pos += size;
    }
    return boxes;
}

struct EndToEndCase {
    const char* name;
    const char* profile;
    int width;
    int height;
    const char* mp3_name;
    const char* cover_name;
    const char* output_folder;
    const char* output_name;
};

// Names that FFmpeg could misread: a leading dash, quotes, number patterns ("%d") and wildcards
// ("%[", "%{") in the cover's name and in the folder of the info panel, and names with a "%"
// that FFmpeg reads as one plain file.
const EndToEndCase END_TO_END_CASES[] = {
#ifdef Q_OS_WIN // a Windows name holds no double quote
    EndToEndCase{"Fhd", "FHD", 1920, 1080, "-曲 'a' [b].mp3", "カバー %03d.jpg", "out 100%done",
                 "-曲 'a' [b]_FHD.mp4"},
#else
    EndToEndCase{"Fhd", "FHD", 1920, 1080, "-曲 'a' \"b\".mp3", "カバー %03d.jpg", "out 100%done",
                 "-曲 'a' \"b\"_FHD.mp4"},
#endif
    EndToEndCase{"Sd", "SD", 720, 480, "song.mp3", "cover.png", "out", "song_SD.mp4"},
    EndToEndCase{"WildcardsInCoverNameAndFolder", "SD", 720, 480, "song.mp3", "a%[b].jpg", "live%[1]",
                 "song_SD.mp4"},
    EndToEndCase{"BraceWildcardInPngName", "SD", 720, 480, "song.mp3", "c%{x}.png", "out", "song_SD.mp4"},
    EndToEndCase{"PlainPercentInPngName", "SD", 720, 480, "50%.mp3", "50% 100%%.png", "out 50%",
                 "50%_SD.mp4"},
    // A full-width digit is a digit to Qt but not to FFmpeg's pattern reader.
    EndToEndCase{"FullWidthDigitPattern", "SD", 720, 480, "song.mp3", "a%１d.png", "セール%１d",
                 "song_SD.mp4"},
    EndToEndCase{"NumberPatternPng", "SD", 720, 480, "song.mp3", "b%d.png", "out", "song_SD.mp4"},
    EndToEndCase{"WildcardJpeg", "SD", 720, 480, "song.mp3", "c%[x].jpg", "out", "song_SD.mp4"},
    EndToEndCase{"PaddedNumberJpeg", "SD", 720, 480, "song.mp3", "e%03d.jpg", "out", "song_SD.mp4"},
    EndToEndCase{"PlainPercentPng", "SD", 720, 480, "song.mp3", "50%.png", "out", "song_SD.mp4"},
    EndToEndCase{"NamesEndingInPercent", "SD", 720, 480, "song%.mp3", "jacket%.jpg", "best 100%",
                 "song%_SD.mp4"}};

TEST_F(EncodingRunTest, WritesTheVideoTheProfileDescribes)
{
    for (const EndToEndCase& c : END_TO_END_CASES) {
        SCOPED_TRACE(c.name);
        mp3 = root.file(QStringLiteral("in/") + QString::fromUtf8(c.mp3_name));
        cover = root.file(QStringLiteral("in/") + QString::fromUtf8(c.cover_name));
        output_folder = root.file(QString::fromUtf8(c.output_folder));
        output = QDir(output_folder).filePath(QString::fromUtf8(c.output_name));
        ASSERT_TRUE(copy_sample_mp3(mp3));
        ASSERT_TRUE(write_picture(cover, 300, 200));
        Id3Tag tag;
        tag.title = {QStringLiteral("夜明けの歌")};
        tag.artist = {QStringLiteral("山田 花子")};
        // A second picture in a format the cover never uses must not disturb the audio mapping.
        tag.pictures = {{PICTURE_OTHER, QStringLiteral("image/gif"), QByteArray("GIF89a"), {}},
                        {PICTURE_FRONT_COVER, QStringLiteral("image/png"), picture_bytes(64, 64), {}}};
        ASSERT_TRUE(write_id3v2_tag(mp3, tag));
        ASSERT_TRUE(write_bytes(output, OLD_MP4));

        SongTags tags;
        const Outcome outcome =
            outcome_of([&] { tags = convert(mp3, cover, output, QString::fromUtf8(c.profile)); });
        ASSERT_EQ(outcome.kind, Outcome::Returned) << outcome.message.toStdString();
        EXPECT_EQ(tags, (SongTags{QStringLiteral("夜明けの歌"), QStringLiteral("山田 花子"),
                                  QStringLiteral("Unknown Album")}));
        expect_no_leftovers(output_folder);

        const std::optional<StreamFacts> video = probe(output);
        const std::optional<StreamFacts> song = probe(mp3);
        ASSERT_TRUE(video && song);
        const QJsonObject& v = video->video;
        EXPECT_EQ(v.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
        EXPECT_EQ(v.value(QStringLiteral("width")).toInt(), c.width);
        EXPECT_EQ(v.value(QStringLiteral("height")).toInt(), c.height);
        EXPECT_EQ(v.value(QStringLiteral("r_frame_rate")).toString(), QStringLiteral("30/1"));
        EXPECT_EQ(v.value(QStringLiteral("pix_fmt")).toString(), QStringLiteral("yuv420p"));
        if (QLatin1String(c.profile) == QLatin1String("SD")) {
            EXPECT_TRUE(v.value(QStringLiteral("profile")).toString().contains(QStringLiteral("Baseline")))
                << v.value(QStringLiteral("profile")).toString().toStdString();
            EXPECT_EQ(v.value(QStringLiteral("level")).toInt(), 30);
            EXPECT_EQ(v.value(QStringLiteral("codec_tag_string")).toString(), QStringLiteral("avc1"));
        }
        const QJsonObject& a = video->audio;
        EXPECT_EQ(a.value(QStringLiteral("codec_name")).toString(), QStringLiteral("aac"));
        EXPECT_EQ(a.value(QStringLiteral("profile")).toString(), QStringLiteral("LC"));
        EXPECT_EQ(a.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("44100"));
        EXPECT_EQ(a.value(QStringLiteral("channels")).toInt(), 2);
        EXPECT_NEAR(video->duration, song->duration, 0.1);

        const QStringList boxes = top_level_boxes(output);
        ASSERT_TRUE(boxes.contains(QStringLiteral("moov")) && boxes.contains(QStringLiteral("mdat")));
        EXPECT_LT(boxes.indexOf(QStringLiteral("moov")), boxes.indexOf(QStringLiteral("mdat")));
    }
}

// A cover with a harmless oddity gives the video of the clean picture it was made from.
TEST_F(EncodingRunTest, HarmlessCoverOdditiesConvertLikeTheCleanPicture)
{
    const auto video_md5 = [](const QString& mp4) {
        QProcess ffmpeg;
        ffmpeg.start(system_ffmpeg(), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                       mp4, QStringLiteral("-map"), QStringLiteral("0:v"),
                                       QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                                       QStringLiteral("md5"), QStringLiteral("-")});
        return ffmpeg.waitForFinished(60000) ? ffmpeg.readAllStandardOutput().trimmed() : QByteArray();
    };
    QHash<QByteArray, QByteArray> clean_videos;
    for (const PictureOddity& oddity : harmless_picture_oddities()) {
        SCOPED_TRACE(oddity.name);
        const QString name = QString::fromLatin1(oddity.name);
        if (!clean_videos.contains(oddity.original)) {
            cover = root.file(QStringLiteral("in/clean-") + name);
            output = QDir(output_folder).filePath(QStringLiteral("clean-") + name + QStringLiteral(".mp4"));
            ASSERT_TRUE(write_bytes(cover, oddity.original));
            const Outcome outcome = run();
            ASSERT_EQ(outcome.kind, Outcome::Returned) << outcome.message.toStdString();
            clean_videos.insert(oddity.original, video_md5(output));
        }
        cover = root.file(QStringLiteral("in/") + name);
        output = QDir(output_folder).filePath(name + QStringLiteral(".mp4"));
        ASSERT_TRUE(write_bytes(cover, oddity.bytes));
        const Outcome outcome = run();
        ASSERT_EQ(outcome.kind, Outcome::Returned) << outcome.message.toStdString();
        const QByteArray md5 = video_md5(output);
        EXPECT_FALSE(md5.isEmpty());
        EXPECT_EQ(md5, clean_videos.value(oddity.original));
    }
    expect_no_leftovers(output_folder);
}

// Past Linux's 1,023 bytes and Windows' MAX_PATH: the song, the cover, the output folder and the
// work area inside it.
TEST_F(EncodingRunTest, PathsPastTheSystemsLengthLimit)
{
    QString folder = root.path();
    for (int level = 0; level < 6; ++level)
        folder += QStringLiteral("/") + QString(60, QChar(0x66f2)).left(60) + QString::number(level);
#ifdef Q_OS_WIN
    ASSERT_GT(folder.size(), 260); // MAX_PATH, in UTF-16 units
#else
    ASSERT_GT(QFile::encodeName(folder).size(), 1023);
#endif
    mp3 = folder + QStringLiteral("/曲.mp3");
    cover = folder + QStringLiteral("/カバー%d.png");
    output_folder = folder + QStringLiteral("/出力");
    output = output_folder + QStringLiteral("/曲_SD.mp4");
    ASSERT_TRUE(copy_sample_mp3(mp3));
    ASSERT_TRUE(write_picture(cover, 300, 200));
    const Outcome outcome = run(QStringLiteral("SD"));
    ASSERT_EQ(outcome.kind, Outcome::Returned) << outcome.message.toStdString();
    const std::optional<StreamFacts> video = probe(output);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->video.value(QStringLiteral("width")).toInt(), 720);
    expect_no_leftovers(output_folder);
}

TEST_F(EncodingRunTest, CancelWhileTheRealFfmpegEncodes)
{
    ASSERT_TRUE(make_mp3(mp3, 20.0));
    ASSERT_TRUE(write_bytes(output, OLD_MP4));
    const QString work_area = QDir(absolute_path(output_folder)).filePath(QStringLiteral("temp"));
    std::atomic<bool> cancel{false};
    Outcome outcome;
    {
        // FFmpeg has started once its log file exists.
        CancelWhen canceller(
            cancel, [&] { return !files_under(work_area, {QStringLiteral("ffmpeg_*.log")}).isEmpty(); });
        outcome = run(QStringLiteral("FHD"), &cancel);
    }
    EXPECT_EQ(outcome.kind, Outcome::Cancelled) << outcome.message.toStdString();
    EXPECT_EQ(read_bytes(output), OLD_MP4);
    expect_no_leftovers(output_folder);
}

struct BadSongCase {
    const char* name;
    std::function<bool(const QString& mp3)> make;
};

const BadSongCase BAD_SONG_CASES[] = {
    BadSongCase{"ZeroBytes", [](const QString& mp3) { return write_bytes(mp3, {}); }},
    BadSongCase{"TextFile",
                [](const QString& mp3) {
                    return write_bytes(mp3, QByteArray("これは音楽ではありません\n").repeated(40));
                }},
    BadSongCase{"HeaderClaimsHugeTag", [](const QString& mp3) {
                    QByteArray bytes("ID3\x03\x00\x00\x5f\x5f\x5f\x5f", 10); // about 200 MB
                    return write_bytes(mp3, bytes + QByteArray(10'000, '\x55'));
                }}};

TEST_F(EncodingRunTest, FailsWithFfmpegsMessage)
{
    for (const BadSongCase& c : BAD_SONG_CASES) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make(mp3));
        ASSERT_TRUE(write_bytes(output, OLD_MP4));
        const Outcome outcome = run();
        EXPECT_EQ(outcome.kind, Outcome::Error);
        EXPECT_TRUE(outcome.message.startsWith(FAILED_HEADLINE)) << outcome.message.toStdString();
        EXPECT_EQ(read_bytes(output), OLD_MP4);
        expect_no_leftovers(output_folder);
    }
}

// ---- convert: a hung FFmpeg, an incomplete output, two runs for one output, a late cancel ----

struct WatchdogCase {
    const char* name;
    QByteArray script;
    Outcome::Kind kind;
    const char* log_end; // the end of the failure message
};

// FFmpeg's progress channel (standard output) and its statistics line (the log), for frame N.
QByteArray report_frame(const QByteArray& n)
{
    return "printf 'frame=%d\\nfps=9\\nprogress=continue\\n' " + n + "\nprintf 'frame=%5d fps=9\\r' " + n + " >&2\n";
}

// Frames 1 to 30, one every 0.1 s, then the finished video.
QByteArray thirty_frames_then_video()
{
    return "i=0\nwhile [ $i -lt 30 ]; do i=$((i+1))\n" + report_frame("$i") + "sleep 0.1; done\n" +
           "for last; do :; done\n" + write_tiny_mp4_command("\"$last\"") + "\n";
}

// With a limit of 1.5 s: FFmpeg stuck on one frame, FFmpeg that says nothing, FFmpeg that is
// slow but keeps making frames, FFmpeg whose log names a frame far beyond the real ones (a song's
// path or tag holding "frame=99999999" at the start of a line), FFmpeg that spends long on its
// final pass while it rewrites its file in place (its size unchanged), and FFmpeg that hangs in
// its final pass.
const WatchdogCase WATCHDOG_CASES[] = {
    WatchdogCase{"StuckOnOneFrame",
                 "echo $$ > \"$PID_FILE\"\nwhile :; do\n" + report_frame("5") + "sleep 0.1; done\n",
                 Outcome::Error, "frame=    5 fps=9"},
    WatchdogCase{"Silent", "echo $$ > \"$PID_FILE\"\nexec sleep 600\n", Outcome::Error, ""},
    WatchdogCase{"SlowButAdvancing", thirty_frames_then_video(), Outcome::Returned, ""},
    WatchdogCase{"LogThatLooksLikeProgress",
                 "printf 'Input #2, mp3, from /music/a\\nframe=99999999.mp3:\\n' >&2\n"
                 "printf '  Metadata:\\n    title           : frame=99999999\\n' >&2\nsleep 0.5\n" +
                     thirty_frames_then_video(),
                 Outcome::Returned, ""},
    WatchdogCase{"LongFinalPass",
                 report_frame("60") + "for last; do :; done\nprintf 'mdat' > \"$last\"\n"
                 "i=0\nwhile [ $i -lt 25 ]; do i=$((i+1)); sleep 0.1\n"
                 "printf x | dd of=\"$last\" bs=1 seek=$((i % 4)) conv=notrunc 2>/dev/null; done\n" +
                     write_tiny_mp4_command("\"$last\"") + "\n",
                 Outcome::Returned, ""},
    WatchdogCase{"HungFinalPass",
                 "echo $$ > \"$PID_FILE\"\n" + report_frame("60") +
                     "for last; do :; done\nprintf 'mdat' > \"$last\"\nexec sleep 600\n",
                 Outcome::Error, "frame=   60 fps=9"}};

#ifndef Q_OS_WIN // POSIX process ids
TEST_F(EncodingRunTest, FfmpegWithoutNewFramesIsStoppedAndTheRunFails)
{
    set_stall_limit_for_testing(std::chrono::milliseconds(1500));
    const QString pid_file = root.file(QStringLiteral("pid"));
    for (const WatchdogCase& c : WATCHDOG_CASES) {
        SCOPED_TRACE(c.name);
        QFile::remove(pid_file);
        fake_ffmpeg("PID_FILE='" + QFile::encodeName(pid_file) + "'\n" + c.script);
        ASSERT_TRUE(write_bytes(output, OLD_MP4));
        const Outcome outcome = run();
        ASSERT_EQ(outcome.kind, c.kind) << outcome.message.toStdString();
        expect_no_leftovers(output_folder);
        if (c.kind == Outcome::Returned) {
            EXPECT_EQ(read_bytes(output), tiny_mp4());
            continue;
        }
        // Says that FFmpeg stopped answering, with the end of FFmpeg's log.
        EXPECT_TRUE(outcome.message.startsWith(NO_RESPONSE_HEADLINE)) << outcome.message.toStdString();
        EXPECT_TRUE(outcome.message.endsWith(QString::fromUtf8(c.log_end))) << outcome.message.toStdString();
        EXPECT_LE(outcome.message.size(), NO_RESPONSE_HEADLINE.size() + 1800);
        EXPECT_EQ(read_bytes(output), OLD_MP4);
        const pid_t pid = read_bytes(pid_file).trimmed().toInt();
        ASSERT_GT(pid, 0);
        EXPECT_NE(::kill(pid, 0), 0) << "the fake FFmpeg still runs";
    }
}
#endif

#ifndef Q_OS_WIN // a line break in a file name
// FFmpeg's log repeats the song's path, which may hold a line that reads like its statistics: the
// watchdog reads FFmpeg's own progress channel and is not misled.
TEST_F(EncodingRunTest, SongPathThatReadsLikeProgressConverts)
{
    // FFmpeg shows no frame while it starts and fills its encoder's look-ahead: a limit that a
    // busy machine (or one running the sanitizers) still meets.
    set_stall_limit_for_testing(std::chrono::seconds(10));
    mp3 = root.file(QStringLiteral("in/a\nframe=99999999 b.mp3"));
    ASSERT_TRUE(make_mp3(mp3, 4.0));
    const Outcome outcome = run();
    ASSERT_EQ(outcome.kind, Outcome::Returned) << outcome.message.toStdString();
    const std::optional<StreamFacts> facts = probe(output);
    ASSERT_TRUE(facts.has_value());
    EXPECT_NEAR(facts->duration, 4.0, 0.2);
    expect_no_leftovers(output_folder);
}
#endif

TEST_F(EncodingRunTest, PauseOfTheWholeProgramIsNoHang)
{
    // Ctrl-Z stops us and FFmpeg together, and so does a laptop's sleep: here the fake FFmpeg
    // stops this test program for 4 s, far beyond the limit, stays silent meanwhile, lets it go
    // on and then finishes.
    set_stall_limit_for_testing(std::chrono::milliseconds(1500));
    fake_ffmpeg(report_frame("1") + "kill -STOP $PPID\nsleep 4\nkill -CONT $PPID\n" +
                "i=1\nwhile [ $i -lt 5 ]; do i=$((i+1))\n" + report_frame("$i") + "sleep 0.1; done\n" +
                "for last; do :; done\n" + write_tiny_mp4_command("\"$last\"") + "\n");
    const Outcome outcome = run();
    EXPECT_EQ(outcome.kind, Outcome::Returned) << outcome.message.toStdString();
    EXPECT_EQ(read_bytes(output), tiny_mp4());
    expect_no_leftovers(output_folder);
}

struct OutputCase {
    const char* name;
    QByteArray bytes;
};

QByteArray box(const char* type, const QByteArray& body, quint32 size = 0)
{
    QByteArray header(4, '\0');
    qToBigEndian<quint32>(size ? size : quint32(8 + body.size()), header.data());
    return header + type + body;
}

const QByteArray FTYP = box("ftyp", "isom\0\0\x02\0");

const OutputCase INCOMPLETE_OUTPUTS[] = {
    OutputCase{"Empty", {}},
    OutputCase{"Text", "this is not a video"},
    OutputCase{"NoIndex", FTYP + box("mdat", QByteArray(100, 'x'))},
    OutputCase{"Unfinished", FTYP + box("mdat", QByteArray(100, 'x'), 5000)},
    OutputCase{"IndexCutShort", FTYP + box("moov", QByteArray(50, 'x')).left(40)},
    OutputCase{"IndexNotAfterFileType", box("moov", {}) + FTYP},
    OutputCase{"BoxSmallerThanItsHeader", FTYP + box("moov", {}, 4)}};

TEST_F(EncodingRunTest, OutputThatIsNoCompleteMp4NeverReplacesTheExistingOne)
{
    const QString bytes_file = root.file(QStringLiteral("written"));
    fake_ffmpeg("echo 'muxer said something' >&2\nfor last; do :; done\ncat '" +
                QFile::encodeName(bytes_file) + "' > \"$last\"\nexit 0\n");
    for (const OutputCase& c : INCOMPLETE_OUTPUTS) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_bytes(bytes_file, c.bytes));
        ASSERT_TRUE(write_bytes(output, OLD_MP4));
        const Outcome outcome = run();
        EXPECT_EQ(outcome.kind, Outcome::Error);
        EXPECT_EQ(outcome.message, FAILED_HEADLINE + QStringLiteral("muxer said something"));
        EXPECT_EQ(read_bytes(output), OLD_MP4);
        expect_no_leftovers(output_folder);
    }
    // Boxes in any order after the file type, a 64-bit size and a last box running to the end
    // of the file all make a complete MP4.
    QByteArray large_mdat("\0\0\0\x01mdat", 8);
    large_mdat += QByteArray(8, '\0');
    qToBigEndian<quint64>(16 + 10, large_mdat.data() + 8);
    large_mdat += QByteArray(10, 'x');
    const QByteArray complete = FTYP + box("free", {}) + large_mdat + box("moov", "index", 0);
    ASSERT_TRUE(write_bytes(bytes_file, complete));
    EXPECT_EQ(run().kind, Outcome::Returned);
    EXPECT_EQ(read_bytes(output), complete);
}

TEST_F(EncodingRunTest, SecondRunForTheSameOutputFailsAtOnceAndTouchesNothing)
{
    // The first run's FFmpeg writes part of its output and waits for a go.
    const QString started = root.file(QStringLiteral("started"));
    const QString go = root.file(QStringLiteral("go"));
    fake_ffmpeg("for last; do :; done\nprintf partial > \"$last\"\ntouch '" + QFile::encodeName(started) +
                "'\nwhile [ ! -e '" + QFile::encodeName(go) + "' ]; do sleep 0.05; done\n" +
                write_tiny_mp4_command("\"$last\"") + "\n");
    ASSERT_TRUE(write_bytes(output, OLD_MP4));
    Outcome first;
    std::thread first_run([&] { first = run(); });
    for (int i = 0; i < 400 && !QFileInfo::exists(started); ++i)
        QThread::msleep(25);
    ASSERT_TRUE(QFileInfo::exists(started));

    const Outcome second = run(QStringLiteral("FHD"));
    EXPECT_EQ(second.kind, Outcome::Error);
    EXPECT_EQ(second.message, QStringLiteral("同じ保存先のMP4を別の変換が作成中です。\n\n%1\n\n"
                                             "その変換が終わってから、もう一度お試しください。\n\n"
                                             "ロックファイル：%2")
                                  .arg(absolute_path(output), output_lock_path(absolute_path(output))));
    EXPECT_EQ(unfinished_videos(output_folder).size(), 1);
    EXPECT_EQ(read_bytes(output), OLD_MP4);

    write_bytes(go, "");
    first_run.join();
    EXPECT_EQ(first.kind, Outcome::Returned) << first.message.toStdString();
    EXPECT_EQ(read_bytes(output), tiny_mp4());
    expect_no_leftovers(output_folder);
}

TEST_F(EncodingRunTest, StaleOutputLockDoesNotBlockTheOutput)
{
    // Left by a run that ended on this machine, or by one on another machine (the output folder
    // on a network share) that has not renewed its lock for two days.
    struct Case {
        const char* name;
        QByteArray lock;
        std::chrono::seconds age;
    };
    const qint64 gone_pid = ended_process_id();
    const Case cases[] = {{"EndedHere", lock_of_this_machine(gone_pid), std::chrono::seconds(0)},
                          {"OtherMachineTwoDaysOld", lock_of_another_machine(1), std::chrono::hours(48)}};
    fake_ffmpeg("for last; do :; done\n" + write_tiny_mp4_command("\"$last\"") + "\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString lock_file = output_lock_path(absolute_path(output));
        ASSERT_TRUE(write_bytes(lock_file, c.lock));
        make_old(lock_file, c.age);
        const Outcome outcome = run();
        EXPECT_EQ(outcome.kind, Outcome::Returned) << outcome.message.toStdString();
        EXPECT_EQ(read_bytes(output), tiny_mp4());
        expect_no_leftovers(output_folder);
        QFile::remove(output);
    }
}

#ifndef Q_OS_WIN // shell scripts
// A run that stood still for longer than a foreign lock lasts may find its lock taken over by
// another machine's run: it then leaves the output, and the new holder's lock, alone.
TEST_F(EncodingRunTest, RunWhoseLockWasTakenOverLeavesTheOutputToItsNewHolder)
{
    set_lock_refresh_interval_for_testing(std::chrono::milliseconds(50));
    const QString lock_file = output_lock_path(absolute_path(output));
    const QString new_holder = root.file(QStringLiteral("new-holder.lock"));
    ASSERT_TRUE(write_bytes(new_holder, lock_of_another_machine(4242)));
    // While FFmpeg works, the other machine removes the lock as stale and takes it; renewals of
    // ours would show as a newer time on it.
    fake_ffmpeg("rm -f '" + QFile::encodeName(lock_file) + "'\ncp '" + QFile::encodeName(new_holder) + "' '" +
                QFile::encodeName(lock_file) + "'\ntouch -d 2020-01-01 '" + QFile::encodeName(lock_file) +
                "'\nsleep 0.4\nfor last; do :; done\n" + write_tiny_mp4_command("\"$last\"") + "\n");
    ASSERT_TRUE(write_bytes(output, OLD_MP4));
    const Outcome outcome = run();
    EXPECT_EQ(outcome.kind, Outcome::Error);
    EXPECT_EQ(outcome.message,
              QStringLiteral("この変換が止まっている間に、同じ保存先のMP4の作成を別の変換が引き継いだため、"
                             "この変換を中止しました。\n\n%1\n\nロックファイル：%2")
                  .arg(absolute_path(output), lock_file));
    EXPECT_EQ(read_bytes(output), OLD_MP4);
    EXPECT_EQ(read_bytes(lock_file), lock_of_another_machine(4242));
    EXPECT_EQ(QFileInfo(lock_file).lastModified().date().year(), 2020);
    EXPECT_TRUE(unfinished_videos(output_folder).isEmpty());
}
#endif

TEST_F(EncodingRunTest, FreshOutputLockOfAnotherMachineRefusesAndNamesItsFile)
{
    fake_ffmpeg("touch '" + QFile::encodeName(root.file(QStringLiteral("ran"))) + "'\n");
    ASSERT_TRUE(write_bytes(output, OLD_MP4));
    const QString lock_file = output_lock_path(absolute_path(output));
    // Its pid runs here, and is even ours: neither says anything about the other machine.
    for (const qint64 pid : {qint64(1), qint64(QCoreApplication::applicationPid())}) {
        SCOPED_TRACE(pid);
        ASSERT_TRUE(write_bytes(lock_file, lock_of_another_machine(pid)));
        make_old(lock_file, std::chrono::minutes(9));
        const Outcome outcome = run();
        EXPECT_EQ(outcome.kind, Outcome::Error);
        EXPECT_TRUE(outcome.message.startsWith(QStringLiteral("同じ保存先のMP4を別の変換が作成中です。")));
        EXPECT_TRUE(outcome.message.endsWith(QStringLiteral("\n\nロックファイル：") + QDir::toNativeSeparators(lock_file)))
            << outcome.message.toStdString();
        EXPECT_EQ(read_bytes(lock_file), lock_of_another_machine(pid));
    }
    EXPECT_EQ(read_bytes(output), OLD_MP4);
    EXPECT_FALSE(QFileInfo::exists(root.file(QStringLiteral("ran"))));
}

TEST_F(EncodingRunTest, RunRenewsItsLocksWhileFfmpegRuns)
{
    // A long FFmpeg run must not look stale to another machine sharing the output folder: the
    // output lock and the process lock of the work area are renewed while they are held.
    set_lock_refresh_interval_for_testing(std::chrono::milliseconds(50));
    const QString started = root.file(QStringLiteral("started"));
    const QString go = root.file(QStringLiteral("go"));
    fake_ffmpeg("for last; do :; done\ntouch '" + QFile::encodeName(started) + "'\nwhile [ ! -e '" +
                QFile::encodeName(go) + "' ]; do sleep 0.05; done\n" + write_tiny_mp4_command("\"$last\"") +
                "\n");
    Outcome outcome;
    std::thread running([&] { outcome = run(); });
    for (int i = 0; i < 400 && !QFileInfo::exists(started); ++i)
        QThread::msleep(25);
    ASSERT_TRUE(QFileInfo::exists(started));
    const QString locks[] = {
        output_lock_path(absolute_path(output)),
        QDir(absolute_path(output_folder))
            .filePath(QStringLiteral("temp/") + own_process_folder_name() + QStringLiteral(".lock"))};
    for (const QString& lock : locks) {
        SCOPED_TRACE(lock.toStdString());
        make_old(lock, std::chrono::hours(48));
        for (int i = 0; i < 200 && age_of(lock) > std::chrono::minutes(1); ++i)
            QThread::msleep(25);
        EXPECT_LT(age_of(lock), std::chrono::minutes(1));
    }
    write_bytes(go, "");
    running.join();
    set_lock_refresh_interval_for_testing({});
    EXPECT_EQ(outcome.kind, Outcome::Returned) << outcome.message.toStdString();
    EXPECT_EQ(read_bytes(output), tiny_mp4());
    expect_no_leftovers(output_folder);
}

#ifndef Q_OS_WIN // POSIX signals
std::atomic<bool> cancelled_by_signal{false};

extern "C" void cancel_on_signal(int)
{
    cancelled_by_signal = true;
}

TEST_F(EncodingRunTest, CancelWinsOverAFailureButKeepsAFinishedVideo)
{
    // A terminal's Ctrl-C reaches FFmpeg and us together; FFmpeg may end before the next poll.
    // Here the fake FFmpeg raises the signal at the test and ends at once: failing, which gives
    // the cancellation, or having finished a complete video, which is kept.
    struct sigaction action {};
    struct sigaction previous {};
    action.sa_handler = cancel_on_signal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    const QByteArray pid = QByteArray::number(::getpid());
    const QByteArray partial = "for last; do :; done\nprintf partial > \"$last\"\nkill -USR1 " + pid + "\n";
    struct Ending {
        QByteArray script;
        Outcome::Kind kind;
        QByteArray output;
    };
    const Ending endings[] = {
        {partial + "exit 255\n", Outcome::Cancelled, OLD_MP4},
        // Exit code 0 with a cut output is no finished video either.
        {partial + "exit 0\n", Outcome::Cancelled, OLD_MP4},
        // The video is complete before the signal, and the program that sends it ends with it.
        {"for last; do :; done\n" + write_tiny_mp4_command("\"$last\"") + "\nexec /bin/kill -USR1 " + pid + "\n",
         Outcome::Returned, tiny_mp4()},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.script.toStdString());
        fake_ffmpeg(ending.script);
        // On a busy machine the poll may still find FFmpeg running once the signal is in, and the
        // cancellation then rightly wins; the finished video must be kept at least once in a few
        // tries, and no try may mix the two.
        for (int attempt = 0; attempt < 5; ++attempt) {
            cancelled_by_signal = false;
            ASSERT_TRUE(write_bytes(output, OLD_MP4));
            const Outcome outcome = run(QStringLiteral("FHD"), &cancelled_by_signal);
            EXPECT_TRUE(cancelled_by_signal);
            expect_no_leftovers(output_folder);
            const bool raced = ending.kind == Outcome::Returned && outcome.kind == Outcome::Cancelled;
            EXPECT_EQ(read_bytes(output), raced ? OLD_MP4 : ending.output);
            if (!raced) {
                EXPECT_EQ(outcome.kind, ending.kind) << outcome.message.toStdString();
                break;
            }
            EXPECT_LT(attempt, 4) << "the finished video was never kept";
        }
    }
    sigaction(SIGUSR1, &previous, nullptr);
}
#endif

TEST_F(EncodingRunTest, FinalNameNearTheFileSystemLimit)
{
    fake_ffmpeg("for last; do :; done\n" + write_tiny_mp4_command("\"$last\"") + "\n");
    for (const QString& name :
         {QString(241, u'a') + QStringLiteral(".mp4"), QString(83, QChar(0x66f2)) + QStringLiteral(".mp4")}) {
        SCOPED_TRACE(QFile::encodeName(name).size());
        output = QDir(output_folder).filePath(name);
        ASSERT_TRUE(write_bytes(output, OLD_MP4));
        const Outcome outcome = run();
        EXPECT_EQ(outcome.kind, Outcome::Returned) << outcome.message.toStdString();
        EXPECT_EQ(read_bytes(output), tiny_mp4());
        expect_no_leftovers(output_folder);
    }
}
