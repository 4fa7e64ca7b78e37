// The block-by-block check of JPEG scans, which settles what libjpeg leaves open when it skips
// bytes before a marker: ordinary files of every kind pass, broken blocks do not.

#include "engine/jpeg_entropy_check.h"
#include "support/damaged_pictures.h"
#include "support/fixtures.h"
#include "support/jpeg_writing.h"

#include <QByteArray>

#include <gtest/gtest.h>

using namespace converter;
using namespace testing_support;

namespace {

// Takes the whole file, headers included, not just the scan data.
bool well_formed(const QByteArray& jpeg)
{
    return sequential_scans_are_well_formed(reinterpret_cast<const uchar*>(jpeg.constData()), jpeg.size());
}

} // namespace

TEST(JpegEntropyCheck, OrdinaryFilesOfEveryKindPass)
{
    struct Case {
        const char* name;
        QByteArray jpeg;
    };
    // Options left out keep make_jpeg's defaults, so the 4:2:0 entry needs none and the other
    // make_jpeg entries name only what they set themselves.
    const Case cases[] = {
        {"4:2:0", make_jpeg({})},
        {"4:4:4", make_jpeg({.luma_h = 1, .luma_v = 1})},
        {"4:2:2", make_jpeg({.luma_h = 2, .luma_v = 1})},
        {"4:4:0", make_jpeg({.luma_h = 1, .luma_v = 2})},
        {"grey", make_jpeg({.input = JCS_GRAYSCALE, .stored = JCS_GRAYSCALE, .luma_h = 1, .luma_v = 1})},
        {"CMYK", make_jpeg({.input = JCS_CMYK, .stored = JCS_CMYK, .luma_h = 1, .luma_v = 1})},
        {"YCCK", make_jpeg({.input = JCS_CMYK, .stored = JCS_YCCK})},
        {"restart every MCU", make_jpeg({.restart_interval = 1})},
        {"restart every 7 MCUs", make_jpeg({.restart_interval = 7})},
        {"one scan per component", make_jpeg({.scan_per_component = true})},
        {"one scan per component, restarts", make_jpeg({.restart_interval = 5, .scan_per_component = true})},
        {"EXIF", make_jpeg({.orientation = 6})},
        {"progressive (not looked at)", make_jpeg({.progressive = true})},
        {"noise from Qt", encoded_picture(noise_picture(200, 150, 11), "JPEG", 90)},
        {"photo from Qt, quality 100", encoded_picture(photo_like_picture(333, 257), "JPEG", 100)},
        {"photo from Qt, quality 20", encoded_picture(photo_like_picture(333, 257), "JPEG", 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An encoder that failed could hand back no bytes; stopping here keeps that apart from a
        // verdict of the check.
        ASSERT_FALSE(c.jpeg.isEmpty());
        EXPECT_TRUE(well_formed(c.jpeg));
    }
    for (const PictureOddity& oddity : harmless_picture_oddities()) {
        SCOPED_TRACE(oddity.name);
        EXPECT_TRUE(well_formed(oddity.bytes));
    }
}

TEST(JpegEntropyCheck, BrokenBlocksAreFound)
{
    for (const DamagedPicture& picture : damaged_pictures()) {
        const QByteArray name(picture.name);
        // Only these two entries are judged here. The names must match those in the shared list,
        // since the others are passed over without an assertion.
        if (name == "corrupt-middle.jpg" || name == "broken-block.jpg") {
            SCOPED_TRACE(picture.name);
            EXPECT_FALSE(well_formed(picture.bytes));
        }
    }
    // A stream cut inside a block ends before the block does.
    const QByteArray jpeg = make_jpeg({});
    // Half the file keeps the headers and the start of the scan. The end-of-image marker FF D9 is
    // put back so that the file still closes properly and the cut block is what the check has to
    // notice.
    EXPECT_FALSE(well_formed(jpeg.left(jpeg.size() / 2) + QByteArray("\xff\xd9", 2)));
}
