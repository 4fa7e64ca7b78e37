// kovalin-cli spread over several processes and cores: batch and plan --shard K/N, batch --jobs N,
// and workers that share one output folder.
#include "cli_program.h"
#include "engine/work_area.h"
#include "support/fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <map>
#include <memory>
#include <vector>

using cli_testing::cli_path;
using cli_testing::CliRun;
using cli_testing::CliWithFakeFfmpeg;
using cli_testing::finish;
using cli_testing::run_cli;
using testing_support::TempFolder;

namespace {

QString quoted(const QString& path)
{
    return QStringLiteral("'%1'").arg(path);
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

QStringList lines_of(const QString& path)
{
    return QString::fromUtf8(testing_support::read_bytes(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The number in "変換成功：N曲" of a batch's report.
int converted_count(const QString& report)
{
    static const QRegularExpression line(QStringLiteral("変換成功：(\\d+)曲"));
    const QRegularExpressionMatch match = line.match(report);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

#ifndef Q_OS_WIN
bool process_exists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}
#endif

class CliWorkers : public cli_testing::CliTestWithSongs {
protected:
    // Songs named song1.mp3 ... in a folder with a common cover.
    QString song_folder(const QString& name, int count)
    {
        for (int i = 1; i <= count; ++i)
            song(QStringLiteral("%1/song%2.mp3").arg(name).arg(i));
        EXPECT_TRUE(testing_support::write_picture(dir.file(name + QStringLiteral("/cover.jpg")), 32, 32));
        return dir.file(name);
    }
};

} // namespace

TEST_F(CliWorkers, ThreeShardsConvertSevenSongsExactlyOnceIntoOneFolder)
{
    const QString input = song_folder(QStringLiteral("music"), 7);
    const QString out = dir.file(QStringLiteral("out"));
    // The stand-in FFmpeg notes every output it is asked to make.
    const QString record = dir.file(QStringLiteral("record.txt"));
    const CliWithFakeFfmpeg cli("for last; do :; done\necho \"$last\" >> " +
                                QFile::encodeName(quoted(record)) + "\nsleep 0.2\n" +
                                testing_support::write_tiny_mp4_command("\"$last\"") + "\n");
    const auto shard_arguments = [&](int index) {
        return QStringList{QStringLiteral("batch"),           input,
                           QStringLiteral("--out"),           out,
                           QStringLiteral("--profile"),       QStringLiteral("SD"),
                           QStringLiteral("--skip-existing"), QStringLiteral("--shard"),
                           QStringLiteral("%1/3").arg(index)};
    };

    // The three workers run at the same time, as three machines would.
    std::vector<std::unique_ptr<QProcess>> workers;
    for (int index = 1; index <= 3; ++index) {
        workers.push_back(std::make_unique<QProcess>());
        workers.back()->start(cli.program(), shard_arguments(index));
    }
    int converted = 0;
    for (int index = 1; index <= 3; ++index) {
        const CliRun run = finish(*workers[static_cast<size_t>(index - 1)]);
        EXPECT_EQ(run.exit_code, 0) << index << run.err.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("分担：%1/3").arg(index))) << run.out.toStdString();
        converted += converted_count(run.out);
    }
    EXPECT_EQ(converted, 7);

    // Seven FFmpeg runs for seven different outputs, and nothing else in the folder.
    const QStringList made = lines_of(record);
    EXPECT_EQ(made.size(), 7) << made.join('\n').toStdString();
    EXPECT_EQ(QSet<QString>(made.begin(), made.end()).size(), 7);
    QStringList expected;
    for (int i = 1; i <= 7; ++i)
        expected.append(QStringLiteral("song%1_SD.mp4").arg(i));
    EXPECT_EQ(entries(out), expected);

    // Each worker wrote its own conversion log, named after its shard.
    const QStringList logs = entries(QFileInfo(cli.program()).absolutePath() + QStringLiteral("/logs"));
    ASSERT_EQ(logs.size(), 3) << logs.join(' ').toStdString();
    for (int index = 1; index <= 3; ++index) {
        const QRegularExpression name(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d{6}_shard%1of3(_\\d+)?\\.log$").arg(index));
        EXPECT_EQ(logs.filter(name).size(), 1) << index << logs.join(' ').toStdString();
    }

    // After a lost video, the same three commands make that one again and nothing else.
    ASSERT_TRUE(QFile::remove(out + QStringLiteral("/song4_SD.mp4")));
    for (int index = 1; index <= 3; ++index) {
        const CliRun rerun = run_cli(shard_arguments(index), cli.program());
        EXPECT_EQ(rerun.exit_code, 0) << rerun.err.toStdString();
    }
    EXPECT_EQ(lines_of(record).size(), 8);
    // FFmpeg writes it in the worker's own folder of the work area, named by the song.
    EXPECT_EQ(QFileInfo(lines_of(record).constLast()).fileName(),
              QStringLiteral("ffmpeg_%1.mp4").arg(converter::path_hash(input + QStringLiteral("/song4.mp3"))));
    EXPECT_EQ(entries(out), expected);
}

TEST_F(CliWorkers, PlanShardsAreDisjointAndMakeUpTheWholePlan)
{
    const QString input = dir.file(QStringLiteral("in"));
    for (int i = 1; i <= 7; ++i) {
        song(QStringLiteral("in/track %1.mp3").arg(i));
        // Odd tracks have their own cover; even ones have none and are listed as missing.
        if (i % 2 == 1)
            testing_support::write_picture(dir.file(QStringLiteral("in/track %1.png").arg(i)), 16, 16);
    }
    const CliRun whole =
        run_cli({QStringLiteral("plan"), input, QStringLiteral("--profile"), QStringLiteral("SD")});
    ASSERT_EQ(whole.exit_code, 0) << whole.err.toStdString();
    const QStringList all = whole.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(all.size(), 7);

    for (const int count : {2, 3, 9}) {
        SCOPED_TRACE(count);
        QStringList parts;
        for (int index = 1; index <= count; ++index) {
            const CliRun part =
                run_cli({QStringLiteral("plan"), input, QStringLiteral("--profile"), QStringLiteral("SD"),
                         QStringLiteral("--shard"), QStringLiteral("%1/%2").arg(index).arg(count)});
            ASSERT_EQ(part.exit_code, 0) << part.err.toStdString();
            parts += part.out.split('\n', Qt::SkipEmptyParts);
        }
        // Every line of the whole plan in exactly one part.
        EXPECT_EQ(parts.size(), all.size()) << parts.join('\n').toStdString();
        EXPECT_EQ(QSet<QString>(parts.begin(), parts.end()), QSet<QString>(all.begin(), all.end()));
    }
}

TEST_F(CliWorkers, TwoJobsMakeTheSameVideosAsOne)
{
    const QString input = dir.file(QStringLiteral("album"));
    const QColor colours[] = {Qt::red, Qt::darkGreen, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        song(QStringLiteral("album/%1.mp3").arg(QChar(u'a' + i)));
        testing_support::write_picture(dir.file(QStringLiteral("album/%1.png").arg(QChar(u'a' + i))), 48, 48,
                                       colours[i]);
    }
    // FHD: x264's bit-rate control of SD (an average rate under a VBV buffer) is not repeatable
    // on several threads, so two SD runs of the same song differ even one at a time.
    std::map<QString, QByteArray> sums[2];
    for (const int jobs : {1, 2}) {
        SCOPED_TRACE(jobs);
        const QString out = dir.file(QStringLiteral("out%1").arg(jobs));
        const CliRun run = run_cli({QStringLiteral("batch"), input, QStringLiteral("--out"), out,
                                    QStringLiteral("--profile"), QStringLiteral("FHD"),
                                    QStringLiteral("--jobs"), QString::number(jobs)});
        ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
        EXPECT_EQ(converted_count(run.out), 3);
        // A line for every song as it starts, each with its own place, and the closing line.
        for (const char* line : {"[1/3] a.mp3", "[2/3] b.mp3", "[3/3] c.mp3", "[3/3] 完了"})
            EXPECT_TRUE(run.err.contains(QString::fromUtf8(line))) << line << "\n" << run.err.toStdString();
        for (const QString& name : entries(out))
            sums[jobs - 1][name] = QCryptographicHash::hash(testing_support::read_bytes(out + '/' + name),
                                                            QCryptographicHash::Md5);
    }
    EXPECT_EQ(sums[0].size(), 3u);
    EXPECT_EQ(sums[0], sums[1]);
}

#ifndef Q_OS_WIN // POSIX signals and shell scripts
TEST_F(CliWorkers, InterruptStopsEverySongOfTheJobsAndLeavesNothingUnfinished)
{
    const QString input = song_folder(QStringLiteral("long"), 4);
    const QString out = dir.file(QStringLiteral("out"));
    testing_support::write_bytes(out + QStringLiteral("/song2_SD.mp4"), "keep me");
    // The stand-in notes its pid in a file of its own, starts its output and waits.
    const QString notes = dir.file(QStringLiteral("notes"));
    QDir().mkpath(notes);
    const CliWithFakeFfmpeg cli("for last; do :; done\nprintf partial > \"$last\"\necho $$ > " +
                                QFile::encodeName(quoted(notes)) + "/$$.pid\nexec sleep 60\n");

    QProcess process;
    process.start(cli.program(),
                  {QStringLiteral("batch"), input, QStringLiteral("--out"), out, QStringLiteral("--profile"),
                   QStringLiteral("SD"), QStringLiteral("--jobs"), QStringLiteral("2")});
    // Two FFmpegs at once: the first two songs.
    for (int i = 0; i < 600 && entries(notes).size() < 2; ++i)
        QThread::msleep(50);
    ASSERT_EQ(entries(notes).size(), 2);
    QThread::msleep(200);
    EXPECT_EQ(entries(notes).size(), 2); // never more than the jobs asked for
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    const CliRun run = finish(process);

    EXPECT_EQ(run.exit_code, 130) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("キャンセルした曲：song1.mp3、song2.mp3")))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("処理済み：0/4曲\n")));
    EXPECT_EQ(entries(out), QStringList{QStringLiteral("song2_SD.mp4")});
    EXPECT_EQ(testing_support::read_bytes(out + QStringLiteral("/song2_SD.mp4")), QByteArray("keep me"));
    for (const QString& note : entries(notes)) {
        const pid_t ffmpeg = static_cast<pid_t>(note.section('.', 0, 0).toInt());
        EXPECT_FALSE(process_exists(ffmpeg)) << ffmpeg;
    }
}
#endif

TEST_F(CliWorkers, SkipExistingLeavesAnOutputThatAnotherRunMakesToIt)
{
    const QString input = song_folder(QStringLiteral("in"), 2);
    const QString out = dir.file(QStringLiteral("out"));
    const QString started = dir.file(QStringLiteral("started"));
    const QString go = dir.file(QStringLiteral("go"));
    // The first run of the stand-in waits for a go; later ones finish at once.
    const CliWithFakeFfmpeg cli(
        "for last; do :; done\nif [ ! -e " + QFile::encodeName(quoted(started)) + " ]; then\n  touch " +
        QFile::encodeName(quoted(started)) + "\n  while [ ! -e " + QFile::encodeName(quoted(go)) +
        " ]; do sleep 0.05; done\nfi\n" + testing_support::write_tiny_mp4_command("\"$last\"") + "\n");
    QProcess other;
    other.start(cli.program(),
                {QStringLiteral("convert"), input + QStringLiteral("/song1.mp3"), QStringLiteral("--out"),
                 out, QStringLiteral("--profile"), QStringLiteral("SD")});
    for (int i = 0; i < 600 && !QFileInfo::exists(started); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFileInfo::exists(started));

    const QStringList batch{QStringLiteral("batch"),     input,
                            QStringLiteral("--out"),     out,
                            QStringLiteral("--profile"), QStringLiteral("SD")};
    const CliRun skipping = run_cli(batch + QStringList{QStringLiteral("--skip-existing")}, cli.program());
    EXPECT_EQ(skipping.exit_code, 0) << skipping.err.toStdString();
    EXPECT_TRUE(skipping.out.contains(QStringLiteral("変換成功：1曲\n既存MP4をスキップ：0曲\n"
                                                     "別の変換が作成中のためスキップ：1曲\n")))
        << skipping.out.toStdString();
    EXPECT_TRUE(skipping.out.contains(
        QStringLiteral("別の変換が作成中のためスキップしたファイル：\n・song1_SD.mp4")));
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/song2_SD.mp4")));
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/song1_SD.mp4")));

    // Without --skip-existing every song is this run's own: the held one fails.
    const CliRun overwriting = run_cli(batch, cli.program());
    EXPECT_EQ(overwriting.exit_code, 1);
    EXPECT_TRUE(
        overwriting.err.contains(QStringLiteral("・song1.mp3：同じ保存先のMP4を別の変換が作成中です。")))
        << overwriting.err.toStdString();

    testing_support::write_bytes(go, "");
    const CliRun first = finish(other);
    EXPECT_EQ(first.exit_code, 0) << first.err.toStdString();
    EXPECT_EQ(entries(out), (QStringList{QStringLiteral("song1_SD.mp4"), QStringLiteral("song2_SD.mp4")}));
}
