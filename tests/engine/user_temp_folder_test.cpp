/*
 * Exercises the choice, creation and re-checking of the per-user temporary folder against real
 * folders, links and permission bits on disk. The table-driven cases go through expect_choice,
 * which plants something at the user's folder name, asks for a choice, then ensures the chosen
 * folder and writes into it. Choosing comes first and ensuring second, and later tests change the
 * folder between two ensure calls to show that the check is repeated. The last test follows the
 * same folder through the work area's creation and clean-up.
 */
#include "engine/errors.h"
#include "engine/user_temp_folder.h"
#include "engine/work_area.h"
#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

using namespace converter;
using testing_support::TempFolder;
using testing_support::write_bytes;

namespace {

constexpr uid_t NOBODY = 65534;

// Uses lstat, so a link reports its own type instead of its target's. The result keeps the file
// type bits, so one comparison with S_IFDIR | 0700 checks both kind and permissions; a failed
// lookup gives 0, which never equals that.
mode_t mode_of(const QString& path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode : 0;
}

// The chmod is needed because mkdir filters its mode through the umask: under 077, a requested
// 0755 would come out as 0700 and the folder meant to be open would be private. A name that
// already exists gives false.
bool make_folder(const QString& path, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return ::mkdir(name.constData(), mode) == 0 && ::chmod(name.constData(), mode) == 0;
}

QString own_name()
{
    return QStringLiteral("Kovalin-%1").arg(::geteuid());
}

// What stands at the user's folder name before the choice: made by plant(candidate, elsewhere),
// where elsewhere is a folder of "another user" that must never receive a file.
using Plant = std::function<bool(const QString& candidate, const QString& elsewhere)>;

// With fresh set, the choice must be the usual name plus "-" and a suffix; otherwise it must be
// the usual name itself. A failed ASSERT leaves only this helper, so the caller's loop still runs
// its remaining cases.
void expect_choice(const Plant& plant, bool fresh)
{
    const TempFolder root;
    const QString temp = root.file(QStringLiteral("tmp"));
    const QString elsewhere = root.file(QStringLiteral("theirs"));
    ASSERT_TRUE(QDir().mkpath(temp) && QDir().mkpath(elsewhere));
    const QString candidate = QDir(temp).filePath(own_name());
    ASSERT_TRUE(plant(candidate, elsewhere));

    const QString chosen = choose_user_temp_folder(QString(), temp);
    if (fresh)
        EXPECT_TRUE(chosen.startsWith(candidate + QLatin1Char('-'))) << chosen.toStdString();
    else
        EXPECT_EQ(chosen, candidate);
    ensure_user_temp_folder(chosen);
    EXPECT_EQ(mode_of(chosen), S_IFDIR | 0700);
    // Had a planted link been chosen, this write would land in elsewhere, which the next check
    // would then find not empty.
    ASSERT_TRUE(write_bytes(QDir(chosen).filePath(QStringLiteral("embedded_cover_00000000.jpg")), "x"));
    EXPECT_TRUE(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

} // namespace

TEST(UserTempFolderTest, TheUsersOwnFolderOrAFreshOneWhenItsNameIsTaken)
{
    struct Case {
        const char* name;
        Plant plant;
        bool fresh;
    };
    const Case cases[] = {
        {"Missing", [](const QString&, const QString&) { return true; }, false},
        {"OwnPrivateFolder", [](const QString& c, const QString&) { return make_folder(c, 0700); }, false},
        {"LinkToAnotherFolder",
         [](const QString& c, const QString& elsewhere) { return QFile::link(elsewhere, c); }, true},
        {"LinkToNowhere",
         [](const QString& c, const QString& elsewhere) {
             // The target does not exist, so an existence test that follows links would report the
             // name as free although the link occupies it.
             return QFile::link(elsewhere + QStringLiteral("/gone"), c);
         },
         true},
        {"OwnFolderOpenToOthers", [](const QString& c, const QString&) { return make_folder(c, 0755); },
         true},
        {"AFile", [](const QString& c, const QString&) { return write_bytes(c, "x"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_choice(c.plant, c.fresh);
    }
}

TEST(UserTempFolderTest, FolderLeftByAnotherUserIsNeverUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can leave a folder that belongs to another user";
    expect_choice(
        [](const QString& c, const QString&) {
            // The mode is the accepted 0700, so ownership alone must cause the refusal.
            return make_folder(c, 0700) && ::chown(QFile::encodeName(c).constData(), NOBODY, NOBODY) == 0;
        },
        true);
}

TEST(UserTempFolderTest, RuntimeFolderFirstWhenItExists)
{
    const TempFolder root;
    const QString runtime = root.file(QStringLiteral("run"));
    const QString temp = root.file(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // The runtime folder gets the plain name, while the fallback carries the user id. The tmp
    // folder is never created here: choosing only returns a path.
    EXPECT_EQ(choose_user_temp_folder(runtime, temp), QDir(runtime).filePath(QStringLiteral("Kovalin")));
    // Left over from another session (carried over by su or sudo), or not a path at all.
    EXPECT_EQ(choose_user_temp_folder(root.file(QStringLiteral("gone")), temp),
              QDir(temp).filePath(own_name()));
    EXPECT_EQ(choose_user_temp_folder(QStringLiteral("run"), temp), QDir(temp).filePath(own_name()));
}

TEST(UserTempFolderTest, FolderIsMadePrivateAndCheckedAtEveryUse)
{
    const TempFolder root;
    // The parent tmp does not exist yet, so the first ensure call has to create it too.
    const QString folder = root.file(QStringLiteral("tmp/") + own_name());
    const mode_t previous = ::umask(0); // the folder is closed whatever the user's umask
    ensure_user_temp_folder(folder);
    ::umask(previous);
    EXPECT_EQ(mode_of(folder), S_IFDIR | 0700);
    ensure_user_temp_folder(folder); // an existing good folder is fine

    // Changed after it was chosen: refused with a message that names it.
    struct Change {
        const char* name;
        std::function<bool()> make;
    };
    const QString elsewhere = root.file(QStringLiteral("theirs"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    // The changes run in order on the same folder: the second finds it still at 0777 and must
    // remove it first, since a link cannot be created over an existing name.
    const Change changes[] = {
        {"OpenToOthers", [&] { return ::chmod(QFile::encodeName(folder).constData(), 0777) == 0; }},
        {"ReplacedByALink",
         [&] { return QDir(folder).removeRecursively() && QFile::link(elsewhere, folder); }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        ASSERT_TRUE(change.make());
        try {
            ensure_user_temp_folder(folder);
            ADD_FAILURE() << "an unsafe folder was accepted";
        } catch (const FileSystemError& error) {
            EXPECT_TRUE(error.text().contains(QStringLiteral("一時フォルダーを安全に使用できない")));
            EXPECT_TRUE(error.text().endsWith(QStringLiteral("\n\n") + folder)) << error.text().toStdString();
        }
    }
    EXPECT_TRUE(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

TEST(UserTempFolderTest, WorkAreaOutsideAnOutputFolderIsTheUsersAndStaysAfterTheCleanUp)
{
    // The test program runs with a temporary folder of its own and no runtime folder.
    const QString own = QDir(QDir::tempPath()).filePath(own_name());
    EXPECT_EQ(user_temp_folder(), own);
    EXPECT_EQ(QFileInfo(fallback_temp_dir()).path(), own);
    // Drops any output folder set earlier in this process, so that the work area is the fallback
    // one.
    reset_temp_directory();
    const QString area = ensure_temp_dir();
    EXPECT_EQ(area, fallback_temp_dir());
    EXPECT_EQ(mode_of(own), S_IFDIR | 0700);
    ASSERT_TRUE(write_bytes(QDir(area).filePath(QStringLiteral("preview_fhd_00000000.png")), "x"));
    EXPECT_EQ(cleanup_temp_files(), 1);
    EXPECT_FALSE(QFileInfo::exists(area));
    // Nobody else can take the name between two uses.
    EXPECT_EQ(QDir(own).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    EXPECT_EQ(mode_of(own), S_IFDIR | 0700);
}
