#pragma once

// The kovalin-cli that the command-line tests run.

#include "engine/app_paths.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace cli_testing {

// A copy of the built program in a private application folder beside an ffmpeg/ffmpeg link to
// the system's FFmpeg, made once per test program. The conversion logs that kovalin-cli writes
// beside itself stay in that temporary folder and never reach the build's application folder.
inline QString cli_path()
{
    static const testing_support::TempFolder application;
    static const QString program = [] {
        QDir().mkpath(application.file(QStringLiteral("ffmpeg")));
#ifdef Q_OS_WIN
        // A Windows link is a shortcut, which starts nothing: the programs are copied, and the
        // test program's folder is where the built one and its ICU data are.
        const QString copy = application.file(QStringLiteral("kovalin-cli.exe"));
        QFile::copy(QDir(converter::base_dir()).filePath(QStringLiteral("../bin/kovalin-cli.exe")), copy);
        QFile::copy(testing_support::system_ffmpeg(), application.file(QStringLiteral("ffmpeg/ffmpeg.exe")));
        for (const QString& data : QDir(converter::base_dir()).entryList({QStringLiteral("icudt*.dat")}))
            QFile::copy(QDir(converter::base_dir()).filePath(data), application.file(data));
#else
        const QString copy = application.file(QStringLiteral("kovalin-cli"));
        QFile::copy(QStringLiteral(KOVALIN_CLI), copy);
        QFile::link(testing_support::system_ffmpeg(), application.file(QStringLiteral("ffmpeg/ffmpeg")));
#endif
        return copy;
    }();
    return program;
}

// What the program printed, as text. In a file or a pipe, Windows programs end their lines with
// CR LF; the tests compare the lines.
inline QString printed(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
#ifdef Q_OS_WIN
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#endif
    return text;
}

// A path, or a line of paths, as the program prints it: in the Windows form on Windows.
inline QString shown(const QString& text)
{
    return QDir::toNativeSeparators(text);
}

// How a run of the program ended, and what it printed.
struct CliRun {
    int exit_code = -1;
    QString out;
    QString err;
};

// Waits for a started run of the program; a run that crashes or outlasts the wait fails the test.
inline CliRun finish(QProcess& process, int timeout_ms = 120000)
{
    EXPECT_TRUE(process.waitForFinished(timeout_ms));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), printed(process.readAllStandardOutput()),
            printed(process.readAllStandardError())};
}

inline CliRun run_cli(const QStringList& arguments, const QString& program = cli_path(),
                      int timeout_ms = 120000)
{
    QProcess process;
    process.start(program, arguments);
    return finish(process, timeout_ms);
}

// kovalin-cli copied into a folder of its own, with a shell script where its bundled FFmpeg goes.
class CliWithFakeFfmpeg {
public:
    explicit CliWithFakeFfmpeg(const QByteArray& script)
    {
        EXPECT_TRUE(QDir().mkpath(folder_.file(QStringLiteral("ffmpeg"))));
        EXPECT_TRUE(QFile::copy(cli_path(), program()));
        const QString ffmpeg = folder_.file(QStringLiteral("ffmpeg/ffmpeg"));
        EXPECT_TRUE(testing_support::write_bytes(ffmpeg, "#!/bin/sh\n" + script));
        for (const QString& file : {program(), ffmpeg})
            QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QString program() const { return folder_.file(QStringLiteral("kovalin-cli")); }

private:
    testing_support::TempFolder folder_;
};

// A test with the program at hand and a temporary folder for its songs.
class CliTestWithSongs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QFileInfo(cli_path()).isExecutable()) << cli_path().toStdString(); }

    QString song(const QString& relative)
    {
        const QString path = dir.file(relative);
        EXPECT_TRUE(testing_support::copy_sample_mp3(path));
        return path;
    }

    testing_support::TempFolder dir;
};

} // namespace cli_testing
