/*
 * Checks how a label such as "FFmpeg 5.1.6-0+deb12u1" is made from FFmpeg's version output, first
 * on fixed byte strings, then by starting a program. The started program is a fake written into a
 * temporary folder, a path where nothing exists, or the system's FFmpeg. The executable override
 * links these steps: it is set before the label is read and outlives the call, so it has to be
 * cleared afterwards or later tests would start the wrong program.
 */
#include "engine/app_paths.h"
#include "engine/encoding/ffmpeg_version.h"
#include "support/fixtures.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace converter;
using testing_support::TempFolder;

TEST(FfmpegLabel, TakesTheVersionWordOfTheFirstLine)
{
    struct Case {
        QByteArray output;
        QString label;
    };
    // The word ends at a space, at a line end or with the output itself. The bare name is expected
    // when the first line does not start with "ffmpeg version", even if the second does, and when
    // the word is missing, 65 characters long or holds a non-ASCII byte.
    const Case cases[] = {
        {"ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024 the FFmpeg developers\n"
         "built with gcc 12 (Debian 12.2.0-14)\n",
         QStringLiteral("FFmpeg 5.1.6-0+deb12u1")},
        {"ffmpeg version N-113155-gcd5cd85b9d-static https://johnvansickle.com/ffmpeg/  Copyright\r\n",
         QStringLiteral("FFmpeg N-113155-gcd5cd85b9d-static")},
        {"ffmpeg version 8.1.2-full_build-www.gyan.dev",
         QStringLiteral("FFmpeg 8.1.2-full_build-www.gyan.dev")},
        {"", QStringLiteral("FFmpeg")},
        {"ffmpeg version \n", QStringLiteral("FFmpeg")},
        {"ffprobe version 5.1 Copyright\n", QStringLiteral("FFmpeg")},
        {"usage: something else\nffmpeg version 5.1\n", QStringLiteral("FFmpeg")},
        {"ffmpeg version " + QByteArray(65, '7') + " Copyright\n", QStringLiteral("FFmpeg")},
        {"ffmpeg version 5.\xc3\xa9 Copyright\n", QStringLiteral("FFmpeg")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ffmpeg_label_from_version_output(c.output), c.label) << c.output.toStdString();
}

// A stand-in FFmpeg that behaves as the case says. On Linux a shell script; Windows starts none,
// so there the stand-in program (windows/stand_in_ffmpeg.cpp) follows the same steps.
struct FakeBehaviour {
    const char* what;
    QByteArray script; // shell body
    QByteArray steps;  // stand-in steps
};

class FfmpegLabelRead : public ::testing::Test {
protected:
    void TearDown() override { set_ffmpeg_executable_for_testing({}); }

    void use_fake_ffmpeg(const FakeBehaviour& behaviour)
    {
#ifdef Q_OS_WIN
        set_ffmpeg_executable_for_testing(
            testing_support::write_stand_in_ffmpeg(root.file(QStringLiteral("ffmpeg.exe")), behaviour.steps));
#else
        const QString script = root.file(QStringLiteral("ffmpeg"));
        ASSERT_TRUE(testing_support::write_bytes(script, "#!/bin/sh\n" + behaviour.script));
        // Without the execute bit the system would refuse to start the script.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        set_ffmpeg_executable_for_testing(script);
#endif
    }

    TempFolder root;
};

TEST_F(FfmpegLabelRead, AsksTheProgramForItsVersion)
{
    // Any first argument other than -version exits with 3 and prints nothing, so the label also
    // proves which argument was passed.
    use_fake_ffmpeg({"answers -version",
                     "[ \"$1\" = -version ] || exit 3\necho 'ffmpeg version 9.9-test Copyright'\n",
                     "when -version stdout ffmpeg version 9.9-test Copyright\nwhen -version exit 0\nexit 3\n"});
    EXPECT_EQ(read_ffmpeg_label(5000), QStringLiteral("FFmpeg 9.9-test"));
}

TEST_F(FfmpegLabelRead, FallsBackToTheBareNameWhenTheVersionCannotBeRead)
{
    // "fails" prints a good version line but exits with 1, so readable output alone must not be
    // enough. "hangs" sleeps 30 seconds against the 500 ms limit below; exec makes the sleep
    // replace the shell, leaving no child behind when that process is ended.
    const FakeBehaviour cases[] = {
        {"fails", "echo 'ffmpeg version 9.9-test Copyright'\nexit 1\n",
         "stdout ffmpeg version 9.9-test Copyright\nexit 1\n"},
        {"hangs", "exec sleep 30\n", "stdout ffmpeg version 9.9-test Copyright\nsleep 30000\n"},
        {"prints nothing", "exit 0\n", "exit 0\n"},
        {"missing", "", ""},
    };
    for (const FakeBehaviour& c : cases) {
        // An empty script marks the case where no program exists at the path.
        if (c.script.isEmpty())
            set_ffmpeg_executable_for_testing(root.file(QStringLiteral("no/such/ffmpeg")));
        else
            use_fake_ffmpeg(c);
        EXPECT_EQ(read_ffmpeg_label(500), QStringLiteral("FFmpeg")) << c.what;
    }
}

TEST(FfmpegLabelOfTheSystem, NamesAVersion)
{
    set_ffmpeg_executable_for_testing(testing_support::system_ffmpeg());
    const QString label = read_ffmpeg_label(10000);
    // Cleared before the check, as this test has no fixture to do it.
    set_ffmpeg_executable_for_testing({});
    // "FFmpeg " is 7 characters, so a longer label has something after the space.
    EXPECT_TRUE(label.startsWith(QStringLiteral("FFmpeg ")) && label.size() > 7) << label.toStdString();
}
