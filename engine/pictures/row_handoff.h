#pragma once

#include <QImage>
#include <QSize>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace converter {

// An 8-bit RGB picture written from the top on one thread while another thread already reads
// the rows that are done. The writer ends with finish() or fail(); a reader waiting for
// anything that will never come gets the writer's failure instead.
class RowHandoff {
public:
    // Writer: sets the size (allocating the picture), then fills row after row.
    void start(int width, int height);
    uchar* row(int y);
    void row_written();
    void finish();
    void fail(std::exception_ptr failure);

    // Reader: these block until the size or the row is there, and throw the writer's failure.
    QSize size();
    const uchar* written_row(int y);

private:
    void wait_until(const auto& ready);

    std::mutex mutex_;
    std::condition_variable changed_;
    QImage picture_;
    uchar* bits_ = nullptr;
    qsizetype stride_ = 0;
    bool started_ = false;
    bool finished_ = false;
    int rows_written_ = 0;
    std::exception_ptr failure_;
};

} // namespace converter
