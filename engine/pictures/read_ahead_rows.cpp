#include "engine/pictures/read_ahead_rows.h"

#include "engine/errors.h"

#include <algorithm>
#include <cstring>

namespace converter {
namespace {

// Rows per block and blocks in the ring: a hand-over per block keeps the threads' waking rare,
// and a few blocks keep the reading thread busy while the reader works on one.
constexpr int BLOCK_ROWS = 16;
constexpr int RING_BLOCKS = 4;
constexpr int RING_ROWS = BLOCK_ROWS * RING_BLOCKS;

} // namespace

ReadAheadRows::ReadAheadRows(std::unique_ptr<PictureRows> source)
    : source_(std::move(source)), width_(source_->width()), height_(source_->height()),
      blocks_(size_t(std::max(width_, 0)) * RING_ROWS)
{
    thread_ = std::thread([this] { read_source(); });
}

ReadAheadRows::~ReadAheadRows()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ReadAheadRows::read_source()
{
    const size_t row_words = size_t(width_);
    for (int y = 0; y < height_; y += BLOCK_ROWS) {
        const int rows = std::min(BLOCK_ROWS, height_ - y);
        {
            std::unique_lock lock(mutex_);
            // The block's place in the ring is free once the reader has taken the rows that
            // were there before.
            changed_.wait(lock, [&] { return stopping_ || y + rows - rows_taken_ <= RING_ROWS; });
            if (stopping_)
                return;
        }
        int done = 0;
        std::exception_ptr failure;
        try {
            for (; done < rows; ++done)
                source_->read_row(blocks_.data() + size_t((y + done) % RING_ROWS) * row_words);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            rows_ready_ = y + done;
            if (failure) {
                failed_at_ = rows_ready_;
                failure_ = failure;
            }
        }
        changed_.notify_all();
        if (failure)
            return;
    }
}

void ReadAheadRows::read_row(QRgb* row)
{
    int y = 0;
    {
        std::unique_lock lock(mutex_);
        if (rows_taken_ >= height_)
            throw ImageError(QStringLiteral("the picture has no more rows"));
        y = rows_taken_;
        changed_.wait(lock, [&] { return rows_ready_ > y || failed_at_ == y; });
        if (rows_ready_ <= y)
            std::rethrow_exception(failure_);
    }
    // The reading thread leaves this row alone until it is taken.
    std::memcpy(row, blocks_.data() + size_t(y % RING_ROWS) * size_t(width_), size_t(width_) * sizeof(QRgb));
    bool block_freed = false;
    {
        const std::lock_guard lock(mutex_);
        ++rows_taken_;
        block_freed = rows_taken_ % BLOCK_ROWS == 0;
    }
    if (block_freed)
        changed_.notify_all();
}

} // namespace converter
