// Two users of one machine, each running kovalin-cli with the same temporary folder: each gets
// a folder of its own there, and neither can lock the other out nor receive the other's files.
// Needs root (the test runs the second user with runuser); skipped otherwise.
#include "cli_program.h"
#include "support/fixtures.h"
#include "support/tagging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uid_t NOBODY = 65534;

struct RunResult {
    int exit_code = -1;
    QString err;
};

QString runuser()
{
    return QStandardPaths::findExecutable(QStringLiteral("runuser"),
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}

RunResult run(const QString& program, const QStringList& arguments, bool as_nobody)
{
    QProcess process;
    if (as_nobody)
        process.start(runuser(), QStringList{QStringLiteral("-u"), QStringLiteral("nobody"),
                                             QStringLiteral("--"), program} +
                                     arguments);
    else
        process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

struct stat status_of(const QString& path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

class TwoUsersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0 || runuser().isEmpty() ||
            run(QStringLiteral("/bin/true"), {}, true).exit_code != 0)
            GTEST_SKIP() << "needs root and runuser to run a second user";
        // Outside the test program's private temporary folder, which the second user cannot enter.
        ASSERT_TRUE(root.isValid());
        ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("app/ffmpeg"))));
        ASSERT_TRUE(QFile::copy(cli_testing::cli_path(), program()));
        ASSERT_TRUE(QFile::link(testing_support::system_ffmpeg(),
                                root.filePath(QStringLiteral("app/ffmpeg/ffmpeg"))));
        ASSERT_TRUE(testing_support::copy_sample_mp3(song()));
        ASSERT_TRUE(testing_support::embed_cover(song(), testing_support::picture_bytes(64, 64, "JPEG"),
                                                 QStringLiteral("image/jpeg")));
        for (const QString& folder : {QStringLiteral("tmp"), QStringLiteral("out")})
            ASSERT_TRUE(QDir().mkpath(root.filePath(folder)));
        ASSERT_TRUE(set_mode(root.path(), 0755) && set_mode(root.filePath(QStringLiteral("app")), 0755) &&
                    set_mode(program(), 0755) && set_mode(root.filePath(QStringLiteral("songs")), 0755) &&
                    set_mode(song(), 0644) && set_mode(temp(), 01777) &&
                    set_mode(root.filePath(QStringLiteral("out")), 0777));
    }

    static bool set_mode(const QString& path, mode_t mode)
    {
        return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
    }

    QString program() const { return root.filePath(QStringLiteral("app/kovalin-cli")); }
    QString song() const { return root.filePath(QStringLiteral("songs/song.mp3")); }
    QString temp() const { return root.filePath(QStringLiteral("tmp")); }

    // A preview with the picture embedded in the MP3: its bytes are extracted into the work area
    // outside any output folder, and so is the still.
    RunResult preview(const QString& name, bool as_nobody)
    {
        const QString still = root.filePath(QStringLiteral("out/") + name + QStringLiteral(".png"));
        const RunResult result =
            run(QStringLiteral("/usr/bin/env"),
                {QStringLiteral("-u"), QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("TMPDIR=") + temp(),
                 program(), QStringLiteral("preview"), song(), QStringLiteral("-o"), still},
                as_nobody);
        EXPECT_TRUE(QFileInfo(still).isFile()) << result.err.toStdString();
        return result;
    }

    QTemporaryDir root{QStringLiteral(P_tmpdir "/kovalin-two-users-XXXXXX")};
};

} // namespace

TEST_F(TwoUsersTest, EachUserPreviewsInAFolderOfTheirOwn)
{
    // Once one user has run Kovalin, the other still can, and so can the first again.
    EXPECT_EQ(preview(QStringLiteral("root1"), false).exit_code, 0);
    EXPECT_EQ(preview(QStringLiteral("nobody"), true).exit_code, 0);
    EXPECT_EQ(preview(QStringLiteral("root2"), false).exit_code, 0);
    EXPECT_EQ(QDir(temp()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("Kovalin-0"), QStringLiteral("Kovalin-%1").arg(NOBODY)}));
    for (const uid_t user : {uid_t(0), NOBODY}) {
        const QString folder = QDir(temp()).filePath(QStringLiteral("Kovalin-%1").arg(user));
        SCOPED_TRACE(folder.toStdString());
        const struct stat status = status_of(folder);
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        EXPECT_TRUE(S_ISDIR(status.st_mode));
        EXPECT_EQ(status.st_uid, user);
        EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    }
}

TEST_F(TwoUsersTest, WhatAnotherUserPutsAtOurFolderNameIsNeverUsed)
{
    // The other user makes our folder name before we first run: a link to a folder of theirs,
    // or a folder of theirs that anyone may write into. Neither receives a file from us.
    struct Case {
        const char* name;
        QStringList plant; // run as the other user
        QString watched;   // the folder that must stay untouched
    };
    const QString ours = QDir(temp()).filePath(QStringLiteral("Kovalin-0"));
    const QString trap = root.filePath(QStringLiteral("out/trap"));
    const Case cases[] = {
        {"Link",
         {QStringLiteral("/bin/sh"), QStringLiteral("-c"),
          QStringLiteral("mkdir -m 777 \"$1\" && ln -s \"$1\" \"$2\""), QStringLiteral("sh"), trap, ours},
         trap},
        {"FolderOpenToAll",
         {QStringLiteral("/bin/mkdir"), QStringLiteral("-m"), QStringLiteral("777"), ours},
         ours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(c.plant.first(), c.plant.mid(1), true).exit_code, 0);
        ASSERT_EQ(status_of(ours).st_uid, NOBODY);
        const struct stat before = status_of(c.watched);

        const RunResult ran = preview(QStringLiteral("root_") + QString::fromLatin1(c.name), false);
        EXPECT_EQ(ran.exit_code, 0) << ran.err.toStdString();
        const struct stat after = status_of(c.watched);
        EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
        EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        EXPECT_TRUE(QDir(c.watched).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
        // A fresh private folder served instead.
        const QStringList fresh =
            QDir(temp()).entryList({QStringLiteral("Kovalin-0-*")}, QDir::Dirs | QDir::Hidden);
        ASSERT_EQ(fresh.size(), 1);
        const struct stat used = status_of(QDir(temp()).filePath(fresh.first()));
        EXPECT_EQ(used.st_uid, 0u);
        EXPECT_EQ(used.st_mode & 07777, 0700u);

        QDir(temp()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(temp()) && set_mode(temp(), 01777));
        QDir(trap).removeRecursively();
    }
}
