// Files that another program holds open for a moment, as a virus scanner, the search indexer or
// Explorer's thumbnailer does: a helper program (windows/test_helper.cpp) holds them, under Wine.
#include "engine/app_paths.h"
#include "engine/encoding/encoding_run.h"
#include "engine/errors.h"
#include "engine/held_files.h"
#include "engine/work_area.h"
#include "support/fixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

using namespace converter;
using namespace testing_support;

namespace {

// Holds a file open from another process for a while; the constructor returns once it is held.
class Holder {
public:
    Holder(const QString& file, int milliseconds)
    {
        process_.start(QDir(base_dir()).filePath(QStringLiteral("windows_test_helper.exe")),
                       {QStringLiteral("hold"), QDir::toNativeSeparators(file), QString::number(milliseconds)});
        // The helper prints a line once it has the file open; waiting for it, up to 30 seconds,
        // keeps the test from racing ahead of the hold. Any other answer, or none, leaves held_
        // false, so the tests assert held() before they rely on the hold.
        held_ = process_.waitForReadyRead(30000) && process_.readLine().trimmed() == "held";
    }
    // Waits for the helper to exit, so the end of a Holder's scope is the point from which the
    // file is free again.
    ~Holder() { process_.waitForFinished(30000); }

    bool held() const { return held_; }

private:
    QProcess process_;
    bool held_ = false;
};

// Pairs a hold time with whether the file should be gone afterwards: 700 ms ends within the
// patience, 6000 ms outlasts it.
struct HoldCase {
    int hold_ms;
    bool removed;
};

class HeldFilesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        set_ffmpeg_executable_for_testing({});
        cleanup_temp_files();
    }

    TempFolder root;
};

} // namespace

TEST_F(HeldFilesTest, RemovalWaitsForAProgramThatLetsGoWithinTwoSeconds)
{
    for (const HoldCase c : {HoldCase{700, true}, HoldCase{6000, false}}) {
        SCOPED_TRACE(c.hold_ms);
        const QString file = root.file(QStringLiteral("held %1.log").arg(c.hold_ms));
        ASSERT_TRUE(write_bytes(file, "log"));
        const Holder holder(file, c.hold_ms);
        ASSERT_TRUE(holder.held());
        QElapsedTimer clock;
        clock.start();
        std::error_code error;
        EXPECT_EQ(remove_path_patiently(file, error), c.removed);
        EXPECT_EQ(QFileInfo::exists(file), !c.removed);
        if (c.removed) {
            EXPECT_FALSE(error);
        } else {
            EXPECT_TRUE(is_held_open(error)) << error.message();
            // Giving up early would be wrong too: the call must use up its patience, less 100 ms
            // of timer slack, yet return before the 6000 ms hold ends.
            EXPECT_GE(clock.elapsed(), HELD_FILE_PATIENCE.count() - 100);
            EXPECT_LT(clock.elapsed(), c.hold_ms);
        }
    }
}

TEST_F(HeldFilesTest, RenameOntoAHeldFileWaits)
{
    const QString finished = root.file(QStringLiteral("finished.mp4"));
    const QString existing = root.file(QStringLiteral("曲 FHD.mp4"));
    ASSERT_TRUE(write_bytes(finished, "new video"));
    ASSERT_TRUE(write_bytes(existing, "old video"));
    {
        // The inner block makes the Holder wait for its helper before the contents are read back.
        const Holder holder(existing, 700);
        ASSERT_TRUE(holder.held());
        std::error_code error;
        rename_replacing_patiently(finished, existing, error);
        EXPECT_FALSE(error) << error.message();
    }
    EXPECT_EQ(read_bytes(existing), QByteArray("new video"));
    EXPECT_FALSE(QFileInfo::exists(finished));
}

// A cancel while another program holds the unfinished video: removed once it lets go, or named.
TEST_F(HeldFilesTest, CancelWhileTheUnfinishedVideoIsHeld)
{
    const QString mp3 = root.file(QStringLiteral("in/曲 one.mp3"));
    const QString cover = root.file(QStringLiteral("in/cover.jpg"));
    const QString output = root.file(QStringLiteral("out/曲 one_FHD.mp4"));
    ASSERT_TRUE(copy_sample_mp3(mp3));
    ASSERT_TRUE(write_picture(cover, 64, 48));
    set_ffmpeg_executable_for_testing(
        write_stand_in_ffmpeg(root.file(QStringLiteral("fake/ffmpeg.exe")), "write part\nsleep 30000\n"));
    const QString video = unfinished_video(QFileInfo(output).path(), mp3);

    for (const HoldCase c : {HoldCase{700, true}, HoldCase{6000, false}}) {
        SCOPED_TRACE(c.hold_ms);
        std::atomic<bool> cancel{false};
        std::optional<Holder> holder;
        // convert blocks this thread, so a second one waits for the unfinished video to appear,
        // gets it held and only then cancels.
        std::thread canceller([&] {
            while (!QFileInfo::exists(video))
                QThread::msleep(20);
            QThread::msleep(100); // the stand-in has written and closed it
            // The hold must be in place before cancel is set; the other way round convert could
            // delete the video before the helper opened it.
            holder.emplace(video, c.hold_ms);
            cancel = true;
        });
        QStringList left_behind;
        bool cancelled = false;
        try {
            convert(mp3, cover, output, QStringLiteral("FHD"), &cancel);
        } catch (const ConversionCancelled& cancellation) {
            cancelled = true;
            left_behind = cancellation.left_behind();
        } catch (const std::exception& error) {
            ADD_FAILURE() << error.what();
        }
        // The other thread fills holder, so it may be read only after the join.
        canceller.join();
        ASSERT_TRUE(holder && holder->held());
        EXPECT_TRUE(cancelled);
        EXPECT_EQ(left_behind, c.removed ? QStringList() : QStringList{video});
        EXPECT_EQ(QFileInfo::exists(video), !c.removed);
        EXPECT_FALSE(QFileInfo::exists(output));
        // Waits out the rest of the hold; in the 6000 ms pass the clean-up below could not remove
        // the video before that.
        holder.reset();
        // Once the other program let go, the work area's clean-up takes what stayed.
        cleanup_temp_files();
        EXPECT_FALSE(QFileInfo::exists(video));
    }
}
