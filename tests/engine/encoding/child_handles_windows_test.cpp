// Each FFmpeg inherits only the handles QProcess gives it (its null input, its progress pipe, its
// log), none of this process's others: with songs converting side by side, one FFmpeg must not
// keep another's log open after that one has ended.
#include "engine/app_paths.h"
#include "engine/encoding/ffmpeg_process.h"
#include "engine/long_paths.h"
#include "support/fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <windows.h>

using namespace converter;
using namespace testing_support;

TEST(ChildHandles, AnFfmpegHoldsNoHandleOfAnother)
{
    TempFolder root;
    // Songs whose arguments hold "short" end soon, the others later.
    const QString program = write_stand_in_ffmpeg(root.file(QStringLiteral("fake/ffmpeg.exe")),
                                                  "when short sleep 300\nwhen long sleep 4000\n");
    // A handle of this process's own that a child could inherit, opened without any sharing.
    const QString own_file = root.file(QStringLiteral("own file.txt"));
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const HANDLE own = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(own_file).utf16()),
                                   GENERIC_WRITE, 0, &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(own, INVALID_HANDLE_VALUE);

    const QString first_log = root.file(QStringLiteral("first.log"));
    const QString second_log = root.file(QStringLiteral("second.log"));
    FfmpegProcess first;
    FfmpegProcess second;
    first.start(program, {QStringLiteral("short"), root.file(QStringLiteral("first.mp4"))}, first_log,
                root.file(QStringLiteral("first.mp4")));
    second.start(program, {QStringLiteral("long"), root.file(QStringLiteral("second.mp4"))}, second_log,
                 root.file(QStringLiteral("second.mp4")));
    QElapsedTimer second_running;
    second_running.start();
    CloseHandle(own);

    EXPECT_EQ(first.wait_for_exit(nullptr), FfmpegProcess::End::Succeeded);
    // While the second still runs, the first's log goes for good, and so does our own file.
    std::error_code error;
    EXPECT_TRUE(remove_path(first_log, error)) << error.message();
    EXPECT_FALSE(QFileInfo::exists(first_log));
    EXPECT_TRUE(remove_path(own_file, error)) << error.message();
    EXPECT_FALSE(QFileInfo::exists(own_file));
    EXPECT_TRUE(QFileInfo::exists(second_log));
    ASSERT_LT(second_running.elapsed(), 3500) << "the second ended too soon to tell";
    EXPECT_EQ(second.wait_for_exit(nullptr), FfmpegProcess::End::Succeeded);
}
