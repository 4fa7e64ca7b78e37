/*
 * Passes picture rows from a writing thread to a reading one through one shared buffer, without
 * copying them. The mutex guards the counters and flags, while the pixels are touched outside it:
 * the count raised by row_written() tells the reader which rows it may use. start() has to come
 * before row(), which relies on the pointer and stride set there.
 */
#include "engine/pictures/row_handoff.h"

#include <new>
#include <stdexcept>

namespace converter {

void RowHandoff::start(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB888);
    // QImage reports a failed allocation, and also a width or height of zero, as a null image
    // instead of throwing.
    if (picture.isNull())
        throw std::bad_alloc();
    {
        const std::lock_guard lock(mutex_);
        picture_ = std::move(picture);
        // Taken once here: the rows are then reached without QImage's detaching accessors.
        bits_ = picture_.bits();
        stride_ = picture_.bytesPerLine();
        started_ = true;
    }
    changed_.notify_all();
}

uchar* RowHandoff::row(int y)
{
    // Only the writer touches rows not yet written, and the picture never moves its memory.
    return bits_ + qsizetype(y) * stride_;
}

void RowHandoff::row_written()
{
    {
        const std::lock_guard lock(mutex_);
        ++rows_written_;
    }
    changed_.notify_all();
}

void RowHandoff::finish()
{
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
    }
    changed_.notify_all();
}

void RowHandoff::fail(std::exception_ptr failure)
{
    {
        const std::lock_guard lock(mutex_);
        failure_ = std::move(failure);
        finished_ = true;
    }
    changed_.notify_all();
}

void RowHandoff::wait_until(const auto& ready)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ready() || failure_ || finished_; });
    // Tested before the failure, so a row already written is still handed out after fail() or
    // finish().
    if (ready())
        return;
    if (failure_)
        std::rethrow_exception(failure_);
    throw std::out_of_range("the picture ended before the awaited row");
}

QSize RowHandoff::size()
{
    wait_until([this] { return started_; });
    return picture_.size();
}

const uchar* RowHandoff::written_row(int y)
{
    wait_until([this, y] { return y < rows_written_; });
    return bits_ + qsizetype(y) * stride_;
}

} // namespace converter
