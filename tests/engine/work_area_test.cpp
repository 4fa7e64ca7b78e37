#include "engine/app_paths.h"
#include "engine/process_folders.h"
#include "engine/encoding/converting_output.h"
#include "engine/work_area.h"
#include "support/fixtures.h"
#include "support/lock_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace converter;
using namespace std::chrono_literals;
using namespace testing_support;

namespace {

// The host name as process folders carry it: only letters, digits, "." and "-".
QString plain_host_name()
{
    QString host = QSysInfo::machineHostName();
    host.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]")), QStringLiteral("-"));
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

// The folder of another process of this machine.
QString process_folder_here(const QString& shared, qint64 pid)
{
    return QDir(shared).filePath(QStringLiteral("process_%1_%2").arg(plain_host_name()).arg(pid));
}

class WorkAreaTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        set_file_removal_for_testing({});
        cleanup_temp_files(); // also gives this process's lock on the work area up
    }

    QString point_at(const QString& output_folder) { return set_temp_directory(output_folder); }

    TempFolder root;
};

} // namespace

TEST_F(WorkAreaTest, SettingTheWorkAreaCreatesNothing)
{
    const QString area = point_at(root.file(QStringLiteral("out")));
    const QString process_folder =
        QStringLiteral("process_%1_%2").arg(plain_host_name()).arg(QCoreApplication::applicationPid());
    EXPECT_EQ(area, QDir(absolute_path(root.file(QStringLiteral("out"))))
                        .filePath(QStringLiteral("temp/") + process_folder));
    EXPECT_EQ(temp_dir(), area);
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(area).path()));
    reset_temp_directory();
    EXPECT_EQ(temp_dir(), fallback_temp_dir());
#ifdef Q_OS_WIN // %TEMP% is the user's own
    EXPECT_EQ(fallback_temp_dir(),
              QDir(QDir::tempPath()).filePath(QStringLiteral("Kovalin/") + process_folder));
#else
    EXPECT_EQ(
        fallback_temp_dir(),
        QDir(QDir::tempPath()).filePath(QStringLiteral("Kovalin-%1/").arg(::geteuid()) + process_folder));
#endif
}

TEST_F(WorkAreaTest, MissingWorkAreaCountsZeroAndResets)
{
    point_at(root.file(QStringLiteral("nowhere")));
    EXPECT_EQ(cleanup_temp_files(), 0);
    EXPECT_EQ(temp_dir(), fallback_temp_dir());
}

TEST_F(WorkAreaTest, DeletesOnlyTheEngineFilesByExactPrefix)
{
    const QString area = point_at(root.path());
    const QStringList engine_files{"info_fhd_0000abcd.png",          "preview_info_sd_12345678.png",
                                   "preview_fhd_12345678.png",       "embedded_cover_12345678.jpg",
                                   "standard_cover_sd_12345678.png", "ffmpeg_12345678_1700000000000.log"};
    const QStringList user_files{"notes.txt", "Info_x.png", "cover.jpg", "xinfo_a.png"};
    for (const QString& name : engine_files + user_files)
        ASSERT_TRUE(write_bytes(QDir(area).filePath(name), "x"));
    // A folder named like an engine file is not a file and is not deleted as one.
    ASSERT_TRUE(QDir(area).mkpath(QStringLiteral("info_folder/keep")));
    write_bytes(QDir(area).filePath(QStringLiteral("info_folder/keep/file.txt")), "x");

    EXPECT_EQ(cleanup_temp_files(), engine_files.size());
    for (const QString& name : engine_files)
        EXPECT_FALSE(QFileInfo::exists(QDir(area).filePath(name))) << name.toStdString();
    for (const QString& name : user_files)
        EXPECT_TRUE(QFileInfo::exists(QDir(area).filePath(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(QDir(area).filePath(QStringLiteral("info_folder/keep/file.txt"))));
    EXPECT_EQ(temp_dir(), fallback_temp_dir());
}

TEST_F(WorkAreaTest, RemovesEmptyFoldersDeepestFirstAndKeepsFoldersWithFiles)
{
    const QString out = root.file(QStringLiteral("out"));
    const QString area = point_at(out);
    QDir(area).mkpath(QStringLiteral("a/b/c"));
    QDir(area).mkpath(QStringLiteral("kept/empty"));
    write_bytes(QDir(area).filePath(QStringLiteral("kept/user.txt")), "x");
    write_bytes(QDir(area).filePath(QStringLiteral("info_fhd_00000000.png")), "x");

    EXPECT_EQ(cleanup_temp_files(), 1); // folders are never counted
    EXPECT_FALSE(QFileInfo::exists(QDir(area).filePath(QStringLiteral("a"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(area).filePath(QStringLiteral("kept/empty"))));
    EXPECT_TRUE(QFileInfo::exists(QDir(area).filePath(QStringLiteral("kept/user.txt"))));
    EXPECT_TRUE(QFileInfo::exists(area));
}

TEST_F(WorkAreaTest, EmptiedWorkAreaIsRemovedButTheOutputFolderStays)
{
    const QString out = root.file(QStringLiteral("out"));
    const QString area = point_at(out);
    write_bytes(QDir(area).filePath(QStringLiteral("ffmpeg_1_2.log")), "x");
    EXPECT_EQ(cleanup_temp_files(), 1);
    EXPECT_FALSE(QFileInfo::exists(area));
    EXPECT_TRUE(QFileInfo::exists(out));
}

TEST_F(WorkAreaTest, LockedFilesAreRetriedThenLeftAndNotCounted)
{
    const QString area = point_at(root.path());
    const QString briefly_locked = QDir(area).filePath(QStringLiteral("preview_fhd_00000001.png"));
    const QString always_locked = QDir(area).filePath(QStringLiteral("preview_fhd_00000002.png"));
    write_bytes(briefly_locked, "x");
    write_bytes(always_locked, "x");

    int attempts_on_brief = 0;
    int attempts_on_always = 0;
    set_file_removal_for_testing([&](const QString& path) {
        if (path == always_locked) {
            ++attempts_on_always;
            return false;
        }
        if (path == briefly_locked && ++attempts_on_brief < 3)
            return false;
        return QFile::remove(path);
    });

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(cleanup_temp_files(), 1);
    EXPECT_EQ(attempts_on_brief, 3);
    EXPECT_EQ(attempts_on_always, 5);
    EXPECT_FALSE(QFileInfo::exists(briefly_locked));
    EXPECT_TRUE(QFileInfo::exists(always_locked));
    EXPECT_TRUE(QFileInfo::exists(area));
    EXPECT_GE(clock.elapsed(), 350); // four waits of 100 ms between the five attempts
    EXPECT_EQ(temp_dir(), fallback_temp_dir());
}

TEST_F(WorkAreaTest, IntermediateNamesShareOneHashPerMp3)
{
    point_at(root.path());
    const QString mp3 = root.file(QStringLiteral("曲 one.mp3"));
    const QString hash = path_hash(mp3);
    // 128 bits: no two songs of any batch share a name.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(hash).hasMatch())
        << hash.toStdString();
    EXPECT_EQ(path_hash(mp3), hash);
    EXPECT_NE(path_hash(root.file(QStringLiteral("other.mp3"))), hash);
    // A relative spelling of the same file hashes the same.
    EXPECT_EQ(path_hash(root.file(QStringLiteral("sub/../曲 one.mp3"))), hash);

    const QString area = temp_dir();
    EXPECT_EQ(info_image_path(QStringLiteral("FHD"), mp3),
              area + QStringLiteral("/info_fhd_") + hash + ".png");
    EXPECT_EQ(preview_info_image_path(QStringLiteral("SD"), mp3),
              area + QStringLiteral("/preview_info_sd_") + hash + ".png");
    EXPECT_EQ(preview_image_path(QStringLiteral("SD"), mp3),
              area + QStringLiteral("/preview_sd_") + hash + ".png");
    EXPECT_EQ(embedded_cover_path(mp3, QStringLiteral(".jpg")),
              area + QStringLiteral("/embedded_cover_") + hash + ".jpg");
    EXPECT_EQ(standard_cover_path(QStringLiteral("FHD"), mp3),
              area + QStringLiteral("/standard_cover_fhd_") + hash + ".png");
    EXPECT_TRUE(QRegularExpression(QStringLiteral("/ffmpeg_%1_[1-9][0-9]*\\.log$").arg(hash))
                    .match(ffmpeg_log_path(mp3))
                    .hasMatch());
    EXPECT_EQ(ffmpeg_output_path(mp3), area + QStringLiteral("/ffmpeg_") + hash + ".mp4");
    EXPECT_EQ(output_lock_path(QStringLiteral("/music/out/Song_FHD.mp4")),
              QStringLiteral("/music/out/Song_FHD.__converting__.lock"));
    EXPECT_EQ(output_lock_path(QStringLiteral("/music/out/a.b.mp4")),
              QStringLiteral("/music/out/a.b.__converting__.lock"));
}

TEST_F(WorkAreaTest, EnsureCreatesTheWorkAreaOrRaises)
{
    point_at(root.file(QStringLiteral("deep/er")));
    const QString created = ensure_temp_dir();
    EXPECT_TRUE(QFileInfo(created).isDir());
    cleanup_temp_files();

    // A file where the output folder should be makes the work area impossible to create.
    write_bytes(root.file(QStringLiteral("blocker")), "x");
    point_at(root.file(QStringLiteral("blocker")));
    EXPECT_THROW(ensure_temp_dir(), std::exception);
}

TEST_F(WorkAreaTest, NamesBesideTheOutputStayWithinTheFileSystemLimit)
{
    struct Case {
        const char* name;
        QString base;
        bool shortened;
    };
#ifdef Q_OS_WIN
    // Windows measures a name in UTF-16 code units, of which "曲" takes one and "🎵" two.
    const auto length = [](const QString& name) { return name.size(); };
    const Case cases[] = {{"Short", QStringLiteral("Song_FHD"), false},
                          {"LongestKeptAsItIs", QString(228, u'a'), false},
                          {"OneByteTooLong", QString(229, u'a'), true},
                          {"FinalNameOf255Units", QString(251, u'b'), true},
                          {"ThreeByteCharactersFit", QString(83, QChar(0x66f2)), false},
                          {"ThreeByteCharacters", QString(229, QChar(0x66f2)), true},
                          {"FourByteCharacters", QString::fromUtf8("\xF0\x9F\x8E\xB5").repeated(115), true}};
#else
    const auto length = [](const QString& name) { return QFile::encodeName(name).size(); };
    const Case cases[] = {{"Short", QStringLiteral("Song_FHD"), false},
                          {"LongestKeptAsItIs", QString(228, u'a'), false},
                          {"OneByteTooLong", QString(229, u'a'), true},
                          {"FinalNameOf245Bytes", QString(241, u'a'), true},
                          {"FinalNameOf255Bytes", QString(251, u'b'), true},
                          {"ThreeByteCharacters", QString(83, QChar(0x66f2)), true}, // 249 bytes of "曲"
                          {"FourByteCharacters", QString::fromUtf8("\xF0\x9F\x8E\xB5").repeated(62), true}};
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString output = QStringLiteral("/music/out/") + c.base + QStringLiteral(".mp4");
        const QString lock = output_lock_path(output);
        EXPECT_EQ(QFileInfo(lock).path(), QStringLiteral("/music/out"));
        const QString lock_name = QFileInfo(lock).fileName();
        ASSERT_TRUE(lock_name.endsWith(QStringLiteral(".__converting__.lock")));
        const QString stem = lock_name.chopped(20);
        // QLockFile briefly makes "{lock}.rmlock" while it removes a stale lock.
        EXPECT_LE(length(lock_name + QStringLiteral(".rmlock")), 255);
        EXPECT_EQ(QString::fromUtf8(stem.toUtf8()), stem); // no character cut in half
        if (!c.shortened) {
            EXPECT_EQ(stem, c.base);
            continue;
        }
        EXPECT_TRUE(QRegularExpression(QStringLiteral("~[0-9a-f]{8}$")).match(stem).hasMatch())
            << stem.toStdString();
        EXPECT_TRUE(c.base.startsWith(stem.chopped(9)));
        EXPECT_GE(length(stem), 200);
        // Long names that differ only at their end keep apart.
        const QString sibling = QStringLiteral("/music/out/") + c.base + QStringLiteral("2.mp4");
        EXPECT_NE(output_lock_path(sibling), lock);
    }
}

TEST_F(WorkAreaTest, CleanupSparesRunningProcessesAndSweepsEndedOnes)
{
    const QString own = point_at(root.file(QStringLiteral("out")));
    ASSERT_EQ(ensure_temp_dir(), own);
    const QString shared = QFileInfo(own).path();
    ASSERT_TRUE(write_bytes(QDir(own).filePath(QStringLiteral("info_fhd_00000001.png")), "x"));

    // A process that still runs holds its lock (the test holds it on its behalf).
    const QString running = process_folder_here(shared, 1);
    ASSERT_TRUE(write_bytes(QDir(running).filePath(QStringLiteral("info_fhd_00000002.png")), "x"));
    QLockFile running_lock(running + QStringLiteral(".lock"));
    ASSERT_TRUE(running_lock.tryLock());

    // A process that ended left its lock file, naming a process id that no longer runs; so did
    // one of an earlier version, whose folder carries the pid alone.
    const qint64 gone_pid = ended_process_id();
    const QString ended = process_folder_here(shared, gone_pid);
    const QString ended_earlier = QDir(shared).filePath(QStringLiteral("process_%1").arg(gone_pid));
    for (const QString& folder : {ended, ended_earlier}) {
        ASSERT_TRUE(write_bytes(QDir(folder).filePath(QStringLiteral("ffmpeg_1_2.log")), "x"));
        ASSERT_TRUE(write_bytes(folder + QStringLiteral(".lock"), lock_of_this_machine(gone_pid)));
    }

    // A folder whose process never got as far as its lock.
    const QString unlocked = process_folder_here(shared, 3);
    ASSERT_TRUE(write_bytes(QDir(unlocked).filePath(QStringLiteral("preview_fhd_00000003.png")), "x"));
    // Someone else's file in the shared folder is not ours to delete.
    ASSERT_TRUE(write_bytes(QDir(shared).filePath(QStringLiteral("info_notes.txt")), "x"));

    EXPECT_EQ(cleanup_temp_files(), 4);
    const QStringList left = QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, (QStringList{QStringLiteral("info_notes.txt"), QFileInfo(running).fileName(),
                                 QFileInfo(running).fileName() + QStringLiteral(".lock")}));
    EXPECT_TRUE(QFileInfo::exists(QDir(running).filePath(QStringLiteral("info_fhd_00000002.png"))));

    // Once that process has ended too, the next clean-up takes its files and the shared folder.
    running_lock.unlock();
    ASSERT_TRUE(write_bytes(running + QStringLiteral(".lock"), lock_of_this_machine(gone_pid)));
    QFile::remove(QDir(shared).filePath(QStringLiteral("info_notes.txt")));
    point_at(root.file(QStringLiteral("out")));
    EXPECT_EQ(cleanup_temp_files(), 1);
    EXPECT_FALSE(QFileInfo::exists(shared));
    EXPECT_TRUE(QFileInfo::exists(root.file(QStringLiteral("out"))));
}

TEST_F(WorkAreaTest, CleanupSweepsFoldersOfAnotherMachineOnlyWhenTheirLockIsStale)
{
    // An output folder on a network share: another machine's processes keep their folders in
    // the same "temp". Their pids say nothing here, whether such a process runs here or not.
    struct Case {
        const char* name;
        qint64 pid;
        std::chrono::seconds age;
        bool swept;
    };
    const qint64 gone_pid = ended_process_id();
    const Case cases[] = {
        {"PidAliveHereFresh", 1, 0s, false},
        {"OurOwnPidFresh", QCoreApplication::applicationPid(), 0s, false},
        {"PidEndedHereFresh", gone_pid, 0s, false},
        {"NineMinutesOld", gone_pid, 9min, false},
        {"TwoDaysOld", 1, 48h, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString own = point_at(root.file(QStringLiteral("out")));
        ASSERT_EQ(ensure_temp_dir(), own);
        const QString shared = QFileInfo(own).path();
        const QString theirs = QDir(shared).filePath(QStringLiteral("process_living-room-pc_%1").arg(c.pid));
        const QString their_file = QDir(theirs).filePath(QStringLiteral("info_fhd_00000002.png"));
        ASSERT_TRUE(write_bytes(their_file, "x"));
        ASSERT_TRUE(write_bytes(theirs + QStringLiteral(".lock"), lock_of_another_machine(c.pid)));
        make_old(theirs + QStringLiteral(".lock"), c.age);

        EXPECT_EQ(cleanup_temp_files(), c.swept ? 1 : 0);
        EXPECT_EQ(QFileInfo::exists(their_file), !c.swept);
        EXPECT_EQ(QFileInfo::exists(theirs + QStringLiteral(".lock")), !c.swept);
        EXPECT_EQ(QFileInfo::exists(shared), !c.swept);
        QDir(shared).removeRecursively();
    }
}

#ifndef Q_OS_WIN // links and modes as POSIX has them
namespace {

// A folder of someone else's that a planted link points to, with what a clean-up that followed
// the link would delete: engine-named files, an empty folder.
struct Victim {
    explicit Victim(const TempFolder& root) : folder(root.file(QStringLiteral("victim")))
    {
        EXPECT_TRUE(write_bytes(QDir(folder).filePath(QStringLiteral("info_fhd_1.png")), "keep"));
        EXPECT_TRUE(write_bytes(QDir(folder).filePath(QStringLiteral("process_x_1/ffmpeg_1.log")), "keep"));
        EXPECT_TRUE(QDir().mkpath(QDir(folder).filePath(QStringLiteral("empty"))));
    }
    void expect_untouched() const
    {
        EXPECT_EQ(read_bytes(QDir(folder).filePath(QStringLiteral("info_fhd_1.png"))), QByteArray("keep"));
        EXPECT_EQ(read_bytes(QDir(folder).filePath(QStringLiteral("process_x_1/ffmpeg_1.log"))),
                  QByteArray("keep"));
        EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("empty"))).isDir());
    }
    QString folder;
};

} // namespace

// Anyone who may write to an output folder may plant links in its "temp": the clean-up removes a
// link as a link, wherever it stands, and never touches what it points to.
TEST_F(WorkAreaTest, PlantedLinksAreRemovedAsLinksAndTheirTargetsStay)
{
    const Victim victim(root);
    const QString output_folder = root.file(QStringLiteral("out"));
    struct Case {
        const char* name;
        QString link; // relative to the output folder; "{own}" is this process's folder
        QString target;
    };
    const QString own_name = own_process_folder_name();
    const qint64 gone_pid = ended_process_id();
    const QString ended = QStringLiteral("process_%1_%2").arg(plain_host_name()).arg(gone_pid);
    const Case cases[] = {
        {"temp itself", QStringLiteral("temp"), victim.folder},
        {"an ended process's folder", QStringLiteral("temp/") + ended, victim.folder},
        {"an engine file in our folder", QStringLiteral("temp/{own}/info_fhd_2.png"),
         QDir(victim.folder).filePath(QStringLiteral("info_fhd_1.png"))},
        {"a folder in our folder", QStringLiteral("temp/{own}/sub"), victim.folder},
        {"a folder in an ended process's folder", QStringLiteral("temp/") + ended + QStringLiteral("/sub"),
         victim.folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        point_at(output_folder);
        if (c.link != QLatin1String("temp")) {
            ensure_temp_dir();
        }
        const QString link = QDir(output_folder).filePath(QString(c.link).replace(QStringLiteral("{own}"), own_name));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
        ASSERT_TRUE(QFile::link(c.target, link));
        if (c.link.contains(ended)) {
            const QString lock = QDir(output_folder).filePath(QStringLiteral("temp/") + ended + QStringLiteral(".lock"));
            ASSERT_TRUE(write_bytes(lock, lock_of_this_machine(gone_pid)));
        }

        cleanup_temp_files();
        victim.expect_untouched();
        // A link named like an engine file, or standing for a work area, goes; one named otherwise
        // inside a process folder is no file of ours and stays, never entered.
        if (!c.link.endsWith(QLatin1String("/sub"))) {
            EXPECT_FALSE(QFileInfo(link).isSymLink()) << "the link stayed";
        }
        QDir(QDir(output_folder).filePath(QStringLiteral("temp"))).removeRecursively();
        QFile::remove(QDir(output_folder).filePath(QStringLiteral("temp")));
    }
}

// A link planted where the work area is to be made is removed, and the folder made in its place;
// this process's folder is closed to everyone else.
TEST_F(WorkAreaTest, WorkAreaIsMadeInPlaceOfPlantedLinksAndClosedToOthers)
{
    const Victim victim(root);
    const QString output_folder = root.file(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(output_folder));
    for (const QString& planted : {QStringLiteral("temp"), QStringLiteral("temp/") + own_process_folder_name()}) {
        SCOPED_TRACE(planted.toStdString());
        const QString link = QDir(output_folder).filePath(planted);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(link).path()));
        ASSERT_TRUE(QFile::link(victim.folder, link));
        const QString own = point_at(output_folder);
        ASSERT_EQ(ensure_temp_dir(), own);
        EXPECT_FALSE(QFileInfo(link).isSymLink());
        EXPECT_TRUE(QFileInfo(own).isDir());
        EXPECT_EQ(QFileInfo(own).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                 QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                  QFile::Permissions());
        EXPECT_FALSE(QFileInfo::exists(QDir(victim.folder).filePath(own_process_folder_name())));
        victim.expect_untouched();
        cleanup_temp_files();
    }
}
#endif
