// kovalin-cli against signals and hostile names: every command stops on SIGINT, SIGTERM or SIGHUP
// with exit 130 and leaves nothing behind, and nothing a tag, a file name or a library says can
// reach the terminal unescaped.
#include "cli_program.h"
#include "support/fixtures.h"
#include "support/tagging.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <unistd.h>

using cli_testing::cli_path;
using cli_testing::CliRun;
using cli_testing::CliWithFakeFfmpeg;
using cli_testing::finish;
using testing_support::TempFolder;

namespace {

CliRun run(const QString& program, const QStringList& arguments)
{
    return cli_testing::run_cli(arguments, program);
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Control characters other than the line feeds and tabs of the tool's own layout.
bool has_raw_controls(const QString& text)
{
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if ((code < 0x20 && code != u'\n' && code != u'\t') || (code >= 0x7f && code <= 0x9f))
            return true;
    }
    return false;
}

// A copy of kovalin-cli in a folder of its own, so that its FFmpeg (BASE_DIR/ffmpeg/ffmpeg) can
// be a stand-in script. The stand-in notes its process id, starts the output (its last argument)
// and waits; exec makes the termination reach the process that the tool started.
class PrivateInstallation {
public:
    PrivateInstallation()
        : cli_(
              QStringLiteral("echo $$ > '%1'\nfor last; do :; done\nprintf part > \"$last\"\nexec sleep 60\n")
                  .arg(pid_file())
                  .toUtf8())
    {
    }

    QString program() const { return cli_.program(); }
    QString pid_file() const { return notes_.file(QStringLiteral("ffmpeg.pid")); }

private:
    TempFolder notes_; // made before the stand-in that writes into it
    CliWithFakeFfmpeg cli_;
};

bool process_exists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

// A PNG whose text chunk has a wrong checksum: it decodes, and libpng warns about the chunk.
QByteArray png_with_bad_text_checksum()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    image.setText(QStringLiteral("Comment"), QStringLiteral("hi"));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const qsizetype type_at = png.indexOf("tEXt");
    const quint32 length = qFromBigEndian<quint32>(png.constData() + type_at - 4);
    png[type_at + 4 + static_cast<qsizetype>(length)] ^= 0x5a; // first byte of the checksum
    return png;
}

// A JPEG with stray bytes before its end marker: it decodes, and libjpeg warns about them.
QByteArray jpeg_with_stray_bytes()
{
    QByteArray jpeg = testing_support::picture_bytes(64, 64, "JPEG");
    jpeg.insert(jpeg.size() - 2, QByteArray(4, '\0'));
    return jpeg;
}

using CliSignalsTest = cli_testing::CliTestWithSongs;

} // namespace

TEST_F(CliSignalsTest, SignalDuringAConversionCancelsItAndLeavesNothing)
{
    for (const int signal_number : {SIGHUP, SIGTERM}) {
        SCOPED_TRACE(signal_number);
        const PrivateInstallation installation;
        const QString relative = QStringLiteral("s%1").arg(signal_number);
        const QString folder = dir.file(relative);
        song(relative + QStringLiteral("/song.mp3"));
        ASSERT_TRUE(testing_support::write_picture(folder + QStringLiteral("/song.jpg"), 64, 64));
        ASSERT_TRUE(testing_support::write_bytes(folder + QStringLiteral("/song_SD.mp4"), "old"));

        QProcess process;
        process.start(installation.program(),
                      {QStringLiteral("convert"), folder + QStringLiteral("/song.mp3"),
                       QStringLiteral("--profile"), QStringLiteral("SD")});
        ASSERT_TRUE(process.waitForStarted());
        for (int i = 0; i < 300 && testing_support::unfinished_videos(folder).isEmpty(); ++i)
            QThread::msleep(100);
        ASSERT_FALSE(testing_support::unfinished_videos(folder).isEmpty());
        const pid_t ffmpeg = static_cast<pid_t>(
            QString::fromUtf8(testing_support::read_bytes(installation.pid_file())).trimmed().toInt());
        ASSERT_GT(ffmpeg, 0);

        ::kill(static_cast<pid_t>(process.processId()), signal_number);
        const CliRun result = finish(process);
        EXPECT_EQ(result.exit_code, 130) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(QStringLiteral("変換をキャンセルしました。")))
            << result.err.toStdString();
        EXPECT_EQ(entries(folder), (QStringList{QStringLiteral("song.jpg"), QStringLiteral("song.mp3"),
                                                QStringLiteral("song_SD.mp4")}));
        EXPECT_EQ(testing_support::read_bytes(folder + QStringLiteral("/song_SD.mp4")), QByteArray("old"));
        EXPECT_FALSE(process_exists(ffmpeg));
    }
}

TEST_F(CliSignalsTest, EveryCommandStopsOnASignalWithExit130)
{
    // The signal is sent while the tool still blocks it (as a parent's mask could), so it is
    // pending the moment the tool installs its handlers: each command meets it at its first
    // step, whatever the speed of the machine.
    const QString folder = dir.file(QStringLiteral("music"));
    const QString mp3 = song(QStringLiteral("music/song.mp3"));
    testing_support::embed_cover(mp3, testing_support::picture_bytes(64, 64, "JPEG"));
    const QString out = dir.file(QStringLiteral("out"));
    QDir().mkpath(out);

    struct Case {
        QStringList arguments;
    };
    const Case cases[] = {
        {{QStringLiteral("convert"), mp3, QStringLiteral("--out"), out, QStringLiteral("--profile"),
          QStringLiteral("SD")}},
        {{QStringLiteral("batch"), folder, QStringLiteral("--out"), out, QStringLiteral("--profile"),
          QStringLiteral("SD")}},
        {{QStringLiteral("plan"), folder}},
        {{QStringLiteral("preview"), mp3, QStringLiteral("-o"), out + QStringLiteral("/still.png")}},
        {{QStringLiteral("tags"), mp3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess process;
        process.setChildProcessModifier([] {
            sigset_t held;
            sigemptyset(&held);
            sigaddset(&held, SIGHUP);
            sigprocmask(SIG_BLOCK, &held, nullptr);
        });
        process.start(cli_path(), c.arguments);
        ASSERT_TRUE(process.waitForStarted());
        ::kill(static_cast<pid_t>(process.processId()), SIGHUP);
        const CliRun result = finish(process);
        EXPECT_EQ(result.exit_code, 130) << result.out.toStdString() << result.err.toStdString();
        EXPECT_EQ(result.out, QString());
        EXPECT_EQ(entries(out), QStringList());
        EXPECT_EQ(entries(folder), QStringList{QStringLiteral("song.mp3")});
    }
}

TEST_F(CliSignalsTest, LibraryWarningsStayOffTheTerminal)
{
    const QString mp3 = song(QStringLiteral("w/song.mp3"));
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"stray.jpg", jpeg_with_stray_bytes()},
        {"bad_text_checksum.png", png_with_bad_text_checksum()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString cover = dir.file(QStringLiteral("w/") + QLatin1String(c.name));
        ASSERT_TRUE(testing_support::write_bytes(cover, c.bytes));
        const CliRun result =
            run(cli_path(),
                {QStringLiteral("preview"), mp3, QStringLiteral("--cover"), cover, QStringLiteral("-o"),
                 dir.file(QStringLiteral("w/still.png")), QStringLiteral("--profile"), QStringLiteral("SD")});
        // The tool's only lines: the written PNG's path, or its own message about the picture.
        for (const char* library_text : {"libpng", "Corrupt JPEG", "qt.", "warning"}) {
            EXPECT_FALSE(result.err.contains(QLatin1String(library_text))) << result.err.toStdString();
            EXPECT_FALSE(result.out.contains(QLatin1String(library_text))) << result.out.toStdString();
        }
    }
}

TEST_F(CliSignalsTest, CommandLineMistakesAreReportedInJapanese)
{
    struct Case {
        QStringList arguments;
        const char* first_line;
    };
    const Case cases[] = {
        {{QStringLiteral("convert"), QStringLiteral("a.mp3"), QStringLiteral("--bogus")},
         "不明なオプションです：--bogus"},
        {{QStringLiteral("tags"), QStringLiteral("-xz"), QStringLiteral("a.mp3")},
         "不明なオプションです：-x -z"},
        {{QStringLiteral("convert"), QStringLiteral("a.mp3"), QStringLiteral("--cover")},
         "オプション --cover には値が必要です。"},
        {{QStringLiteral("batch"), QStringLiteral("in"), QStringLiteral("--auto-out=yes")},
         "オプション --auto-out は値を取りません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CliRun result = run(cli_path(), c.arguments);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.err.split('\n').constFirst(), QString::fromUtf8(c.first_line))
            << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(QStringLiteral("kovalin-cli %1 --help").arg(c.arguments.first())));
    }
    const CliRun help = run(cli_path(), {QStringLiteral("tags"), QStringLiteral("--help")});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("使い方: kovalin-cli tags [オプション] SONG.mp3\n")))
        << help.out.toStdString();
    EXPECT_FALSE(help.out.contains(QStringLiteral("Displays help"))) << help.out.toStdString();
}

TEST_F(CliSignalsTest, ControlCharactersFromTagsAndNamesArePrintedEscaped)
{
    const QString mp3 = song(QStringLiteral("t/\x1b]0;owned\x07\x1b[2J.mp3"));
    testing_support::Id3Tag tag;
    tag.title = {QStringLiteral("\x1b[31mRed\x9b")};
    tag.artist = {QStringLiteral("two\tcolumns\nand\rlines")};
    tag.album = {QStringLiteral("Album")};
    ASSERT_TRUE(testing_support::write_id3v2_tag(mp3, tag));
    ASSERT_TRUE(testing_support::write_picture(dir.file(QStringLiteral("t/cover.png")), 32, 32));
    const QString escaped_name = QStringLiteral("\\x1b]0;owned\\x07\\x1b[2J.mp3");

    const CliRun tags = run(cli_path(), {QStringLiteral("tags"), mp3});
    EXPECT_EQ(tags.exit_code, 0);
    EXPECT_EQ(tags.out.toStdString(),
              QStringLiteral("TITLE\t\\x1b[31mRed\\x9b\nARTIST\ttwo\\x09columns\\x0aand\\x0dlines\n"
                             "ALBUM\tAlbum\nLENGTH\t0:01\n")
                  .toStdString());

    const CliRun plan = run(cli_path(), {QStringLiteral("plan"), dir.file(QStringLiteral("t"))});
    EXPECT_EQ(plan.exit_code, 0);
    EXPECT_TRUE(plan.out.startsWith(dir.file(QStringLiteral("t/")) + escaped_name + QLatin1Char('\t')))
        << plan.out.toStdString();

    const CliRun batch =
        run(cli_path(), {QStringLiteral("batch"), dir.file(QStringLiteral("t")), QStringLiteral("--auto-out"),
                         QStringLiteral("--profile"), QStringLiteral("SD")});
    EXPECT_EQ(batch.exit_code, 0) << batch.err.toStdString();
    EXPECT_TRUE(batch.err.contains(QStringLiteral("[1/1] ") + escaped_name)) << batch.err.toStdString();

    for (const CliRun& result : {tags, plan, batch})
        EXPECT_FALSE(has_raw_controls(result.out + result.err)) << (result.out + result.err).toStdString();
}

TEST_F(CliSignalsTest, NamesThatAreNotUtf8SayTheNameCannotBeRead)
{
    // Names made of raw bytes: 0xff is never valid UTF-8.
    const QByteArray folder = QFile::encodeName(dir.file(QStringLiteral("raw")));
    QDir().mkpath(dir.file(QStringLiteral("raw")));
    const QByteArray bad_mp3 = folder + "/\xff song.mp3";
    {
        std::ofstream copy(bad_mp3.toStdString(), std::ios::binary);
        const QByteArray bytes = testing_support::read_bytes(song(QStringLiteral("sample.mp3")));
        copy.write(bytes.constData(), bytes.size());
    }
    ASSERT_TRUE(testing_support::write_picture(dir.file(QStringLiteral("raw/cover.png")), 32, 32));

    // The path is handed over as bytes by the shell, as a terminal user would type it.
    const CliRun tags =
        run(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"), QStringLiteral("exec \"$0\" tags \"$1/$(printf '\\377') song.mp3\""),
             cli_path(), QFile::decodeName(folder)});
    EXPECT_EQ(tags.exit_code, 1);
    EXPECT_TRUE(
        tags.err.startsWith(QStringLiteral("名前を読み取れないファイルまたはフォルダーが指定されました：")))
        << tags.err.toStdString();
    EXPECT_FALSE(tags.err.contains(QStringLiteral("見つかりません")));

    // Found by listing the folder, the song fails with the same reason.
    const CliRun batch =
        run(cli_path(), {QStringLiteral("batch"), dir.file(QStringLiteral("raw")),
                         QStringLiteral("--auto-out"), QStringLiteral("--profile"), QStringLiteral("SD")});
    EXPECT_EQ(batch.exit_code, 1);
    EXPECT_TRUE(batch.err.contains(QStringLiteral("MP3ファイルの名前を読み取れません。")))
        << batch.err.toStdString();
    EXPECT_FALSE(batch.err.contains(QStringLiteral("MP3ファイルが見つかりません。")));

    // The folder's clean-up cannot name the raw file either.
    ::unlink(bad_mp3.constData());
}
