// FFmpeg's progress channel: new frames are life, and the output time is how far the video got.

#include "engine/encoding/ffmpeg_progress.h"

#include <gtest/gtest.h>

using namespace converter;

TEST(FrameProgressTest, FramesAndOutputTimeFromBlocksCutAnywhere)
{
    const QByteArray channel =
        "frame=0\nout_time_us=N/A\nprogress=continue\n"
        "frame=45\nout_time_us=-9223372036854775807\nout_time_us=1500000\nprogress=continue\n"
        "frame=45\nout_time_us=1400000\nprogress=continue\n"
        "frame=90\r\nout_time_us=3012000\r\nout_time=00:00:03.012000\nprogress=end\n";
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), channel.size()}) {
        FrameProgress progress;
        std::vector<std::pair<bool, qint64>> looks;
        for (qsizetype at = 0; at < channel.size(); at += piece) {
            const bool advanced =
                progress.advanced(QByteArrayView(channel).sliced(at, std::min(piece, channel.size() - at)));
            looks.emplace_back(advanced, progress.out_time_us());
        }
        // The furthest time named, never one that goes back, nor "N/A" or the negative start.
        EXPECT_EQ(progress.out_time_us(), 3012000) << piece;
        EXPECT_FALSE(progress.advanced(QByteArrayView()));
        qint64 last = 0;
        int advances = 0;
        for (const auto& [advanced, time] : looks) {
            EXPECT_GE(time, last);
            last = time;
            advances += advanced;
        }
        // Frames 45 and 90 are new; frame 0 and the repeated 45 are not.
        EXPECT_EQ(advances, piece == channel.size() ? 1 : 2) << piece;
    }
}
