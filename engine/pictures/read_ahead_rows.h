#pragma once

#include "engine/pictures/picture_rows.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace converter {

// Reads the rows of another PictureRows ahead on a thread of its own, a few blocks of rows at
// a time, so that decoding the picture and using its rows run side by side. It hands out
// exactly the rows of the source, in order; a failure of the source reaches the reader at the
// row where the source failed, after every row before it. Dropping it early stops the reading.
class ReadAheadRows final : public PictureRows {
public:
    explicit ReadAheadRows(std::unique_ptr<PictureRows> source);
    ~ReadAheadRows() override;

    int width() const override { return width_; }
    int height() const override { return height_; }
    void read_row(QRgb* row) override;

private:
    void read_source();

    std::unique_ptr<PictureRows> source_;
    const int width_;
    const int height_;
    // A ring of blocks of rows; the reading thread fills the block after the last one filled
    // while the reader empties the oldest.
    std::vector<QRgb> blocks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int rows_ready_ = 0; // rows read from the source so far
    int rows_taken_ = 0; // rows handed to the reader
    int failed_at_ = -1; // the row that the source failed on, or -1
    std::exception_ptr failure_;
    bool stopping_ = false;
    std::thread thread_; // started last, joined first
};

} // namespace converter
