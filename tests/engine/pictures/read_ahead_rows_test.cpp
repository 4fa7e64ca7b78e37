/*
 * Feeds ReadAheadRows from a made-up source whose pixels follow from their position, so any lost,
 * repeated or swapped row shows. The source can throw at a chosen row and counts the rows it has
 * given; the tests use this to check that a failure arrives at its own row and that dropping the
 * reader early ends the reading.
 */
#include "engine/errors.h"
#include "engine/pictures/read_ahead_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

using namespace converter;

namespace {

QRgb pixel_at(int x, int y)
{
    return qRgb(x * 7 + y, y * 13, (x ^ y) & 0xff);
}

// Rows of a made-up picture; optionally fails at one row, as a decoder meeting damage does.
class MadeUpRows final : public PictureRows {
public:
    // The counter belongs to the test and must outlive this object. It is atomic because rows may
    // be read on a thread other than the test's.
    MadeUpRows(int width, int height, std::optional<int> failing_row, std::atomic<int>& rows_read)
        : width_(width), height_(height), failing_row_(failing_row), rows_read_(rows_read)
    {
    }

    int width() const override { return width_; }
    int height() const override { return height_; }
    void read_row(QRgb* row) override
    {
        // An empty optional equals no number, so without a failing row this never throws. The
        // throw comes before next_ advances, so the source itself would fail again at the same
        // row.
        if (next_ == failing_row_)
            throw ImageError(QStringLiteral("damaged at row %1").arg(next_));
        for (int x = 0; x < width_; ++x)
            row[x] = pixel_at(x, next_);
        ++next_;
        ++rows_read_;
    }

private:
    const int width_;
    const int height_;
    const std::optional<int> failing_row_;
    std::atomic<int>& rows_read_;
    int next_ = 0;
};

} // namespace

TEST(ReadAheadRows, HandsOutTheSourceRowsAndItsFailureAtItsRow)
{
    // The heights lie around a block of 16 rows: 15, 16 and 17. Row 37 is the sixth of the third
    // block, as 2 * 16 + 5 = 37, and row 64 starts the fifth.
    const struct {
        const char* name;
        int width;
        int height;
        std::optional<int> failing_row;
    } cases[] = {
        {"one row", 3, 1, std::nullopt},
        {"less than a block", 5, 15, std::nullopt},
        {"one block", 5, 16, std::nullopt},
        {"one block and a row", 5, 17, std::nullopt},
        {"many times the ring", 333, 1000, std::nullopt},
        {"failing at the first row", 5, 100, 0},
        {"failing inside a block", 5, 100, 37},
        {"failing at a block's start", 5, 100, 64},
        {"failing at the last row", 5, 100, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the reader, so it is destroyed after it.
        std::atomic<int> rows_read = 0;
        ReadAheadRows rows(std::make_unique<MadeUpRows>(c.width, c.height, c.failing_row, rows_read));
        ASSERT_EQ(rows.width(), c.width);
        ASSERT_EQ(rows.height(), c.height);
        std::vector<QRgb> row(size_t(c.width));
        for (int y = 0; y < c.height; ++y) {
            if (c.failing_row && y == *c.failing_row) {
                try {
                    rows.read_row(row.data());
                    FAIL() << "row " << y << " came after the failure";
                } catch (const ImageError& error) {
                    // The row number in the message proves that the failure came neither early,
                    // when it was met ahead, nor late.
                    EXPECT_EQ(error.text(), QStringLiteral("damaged at row %1").arg(y));
                }
                // The failure stays: asked again, the row fails again.
                EXPECT_THROW(rows.read_row(row.data()), ImageError);
                break;
            }
            rows.read_row(row.data());
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(row[size_t(x)], pixel_at(x, y)) << "x " << x << " y " << y;
        }
        if (!c.failing_row) {
            // Asking for a row beyond the last is an error too, not a repeat of old data.
            EXPECT_THROW(rows.read_row(row.data()), ImageError);
        }
    }
}

TEST(ReadAheadRows, DroppedEarlyStopsReadingAhead)
{
    std::atomic<int> rows_read = 0;
    {
        // Leaving this block destroys the reader after 5 of 100000 rows; the count is looked at
        // afterwards.
        ReadAheadRows rows(std::make_unique<MadeUpRows>(8, 100000, std::nullopt, rows_read));
        std::vector<QRgb> row(8);
        for (int y = 0; y < 5; ++y)
            rows.read_row(row.data());
    }
    // A bounded number of rows ahead, never the whole picture.
    EXPECT_LT(rows_read.load(), 200);
}
