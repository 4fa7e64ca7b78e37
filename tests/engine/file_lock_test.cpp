/*
 * Checks when an existing lock file may be taken over, and how a lock that is held avoids looking
 * abandoned. The tests put a lock file in a temporary folder, set its time back and call
 * try_take_lock, which gives a QLockFile on success and null on refusal. Handing that lock to
 * HeldLock keeps the file's time renewed until the HeldLock is destroyed. The renewal interval is
 * set outside the lock objects, so the test that shortens it puts it back at its end.
 */
#include "engine/file_lock.h"
#include "support/fixtures.h"
#include "support/lock_files.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>

using namespace converter;
using namespace std::chrono_literals;
using namespace testing_support;

namespace {

qint64 own_pid()
{
    return QCoreApplication::applicationPid();
}

constexpr std::chrono::seconds TWO_DAYS = 48h;

} // namespace

// The age limit lies between the 9 and 11 minute rows and applies to another machine's lock. A
// lock from this machine goes by its process: once the holder has ended, even an age of 0 s is
// enough.
TEST(FileLockTest, StaleByTheHoldersEndOnThisMachineAndByAgeOnAnother)
{
    struct Case {
        const char* name;
        QByteArray contents;
        std::chrono::seconds age;
        bool taken;
    };
    const qint64 ended = ended_process_id();
    const Case cases[] = {
        {"ThisMachineHolderEnded", lock_of_this_machine(ended), 0s, true},
        {"OtherMachineTwoDaysOld", lock_of_another_machine(ended), TWO_DAYS, true},
        {"OtherMachineElevenMinutesOld", lock_of_another_machine(ended), 11min, true},
        {"OtherMachineFresh", lock_of_another_machine(ended), 0s, false},
        {"OtherMachineNineMinutesOld", lock_of_another_machine(ended), 9min, false},
        // Our own pid and one that runs here say nothing about a process on another machine.
        {"OtherMachineWithOurPidFresh", lock_of_another_machine(own_pid()), 0s, false},
        {"OtherMachineWithOurPidTwoDaysOld", lock_of_another_machine(own_pid()), TWO_DAYS, true},
        {"OtherMachineWithAPidAliveHereFresh", lock_of_another_machine(1), 0s, false},
        {"OtherHostWithoutIdsFresh", lock_of_another_host_without_ids(ended), 0s, false},
        {"OtherHostWithoutIdsTwoDaysOld", lock_of_another_host_without_ids(ended), TWO_DAYS, true},
        // A machine that died between making its lock and writing it.
        {"EmptyLockFresh", QByteArray(), 0s, false},
        {"EmptyLockTwoDaysOld", QByteArray(), TWO_DAYS, true},
    };
    const TempFolder root;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root.file(QStringLiteral("%1.lock").arg(QString::fromLatin1(c.name)));
        ASSERT_TRUE(write_bytes(path, c.contents));
        // Writing gives the file a new time, so it can be aged only after its contents are in
        // place.
        make_old(path, c.age);
        const std::unique_ptr<QLockFile> lock = try_take_lock(path);
        EXPECT_EQ(lock != nullptr, c.taken);
        if (c.taken) {
            // The first line of a lock file is the holder's pid, so a taken lock must now name
            // this process.
            EXPECT_EQ(read_bytes(path).split('\n').value(0).toLongLong(), own_pid());
            EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".rmlock")));
        } else {
            // A refused attempt must leave the other holder's file byte for byte as it was.
            EXPECT_EQ(read_bytes(path), c.contents);
        }
    }
}

TEST(FileLockTest, LiveHolderOnThisMachineKeepsItsLockHoweverOld)
{
    const TempFolder root;
    const QString path = root.file(QStringLiteral("held.lock"));
    QLockFile holder(path);
    ASSERT_TRUE(holder.tryLock(0));
    make_old(path, TWO_DAYS);
    // The same process, so the shortcut for a lock in our own name is tried and refused.
    EXPECT_EQ(try_take_lock(path), nullptr);
    holder.unlock();
    EXPECT_NE(try_take_lock(path), nullptr);
}

TEST(FileLockTest, HeldLockRenewsItsTimeUntilItIsGivenUp)
{
    set_lock_refresh_interval_for_testing(50ms);
    const TempFolder root;
    const QString path = root.file(QStringLiteral("output.lock"));
    {
        std::unique_ptr<QLockFile> lock = try_take_lock(path);
        ASSERT_NE(lock, nullptr);
        const HeldLock held(std::move(lock));
        EXPECT_EQ(held.file_name(), path);
        make_old(path, TWO_DAYS);
        // Polls for at most 200 x 25 ms = 5 s and leaves as soon as a renewal shows.
        for (int i = 0; i < 200 && age_of(path) > 1min; ++i)
            QThread::msleep(25);
        EXPECT_LT(age_of(path), 1min);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    QThread::msleep(200); // no renewal brings the file back once the lock is given up
    EXPECT_FALSE(QFileInfo::exists(path));
    set_lock_refresh_interval_for_testing({});
}
