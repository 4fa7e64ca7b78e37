/*
 * Checks the numbers that get_profile and the profiles' own methods give, then how the two error
 * types behave when thrown and caught. The profile tests look up a profile by name and compare its
 * fields and derived distances with fixed pixel values. The error tests rely on C++ handler
 * matching by type, so a catch for one error must let the other pass.
 */
#include "engine/errors.h"
#include "engine/profiles.h"

#include <gtest/gtest.h>

using namespace converter;

TEST(Profiles, TableAndDerivedNumbers)
{
    const VideoProfile fhd = get_profile(QStringLiteral("FHD"));
    EXPECT_EQ(fhd.width, 1920);
    EXPECT_EQ(fhd.height, 1080);
    EXPECT_EQ(fhd.text_area_width(), 820);
    EXPECT_EQ(fhd.section_top(0), 100);
    EXPECT_EQ(fhd.section_top(1), 405);
    EXPECT_EQ(fhd.section_top(2), 710);
    // The margin is what the cover size leaves of the height, split in two: (1080 - 960) / 2 = 60,
    // and for SD (480 - 360) / 2 = 60.
    EXPECT_EQ(fhd.cover_vertical_margin(), 60);

    const VideoProfile sd = get_profile(QStringLiteral("SD"));
    EXPECT_EQ(sd.width, 720);
    EXPECT_EQ(sd.height, 480);
    EXPECT_EQ(sd.text_area_width(), 312);
    EXPECT_EQ(sd.section_top(1), 170);
    EXPECT_EQ(sd.section_top(2), 312);
    EXPECT_EQ(sd.cover_vertical_margin(), 60);

    for (const VideoProfile& profile : video_profiles()) {
        EXPECT_EQ(profile.width, 2 * profile.panel_width) << profile.name.toStdString();
        EXPECT_EQ(profile.cover_size, profile.panel_width) << profile.name.toStdString();
        EXPECT_EQ(profile.max_lines, 3);
    }
}

TEST(Profiles, LookupIgnoresLetterCaseButNotBlanks)
{
    EXPECT_EQ(get_profile(QStringLiteral("sd")).name, QStringLiteral("SD"));
    EXPECT_EQ(get_profile(QStringLiteral("fHd")).name, QStringLiteral("FHD"));

    for (const char* name : {"HD", "", " FHD", "FHD "}) {
        try {
            get_profile(QString::fromUtf8(name));
            // ADD_FAILURE does not leave the test, so the remaining names are still tried.
            ADD_FAILURE() << "no error for '" << name << "'";
        } catch (const ConversionError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("出力サイズの設定が正しくありません。"));
        }
    }
}

TEST(Errors, CancellationIsNotAConversionError)
{
    bool passed_through = false;
    try {
        try {
            throw ConversionCancelled();
        } catch (const ConversionError&) {
            FAIL() << "a ConversionError handler caught a cancellation";
        }
    } catch (const ConversionCancelled& cancelled) {
        passed_through = true;
        EXPECT_EQ(cancelled.message(), QStringLiteral("変換はユーザーによってキャンセルされました。"));
    }
    EXPECT_TRUE(passed_through);
}

TEST(Errors, ConversionErrorKeepsItsCause)
{
    const ConversionError error(QStringLiteral("メッセージ"),
                                std::make_exception_ptr(FileSystemError(QStringLiteral("disk full"))));
    ASSERT_TRUE(error.cause());
    try {
        // Rethrowing is the way to reach the exception inside a std::exception_ptr; another type
        // than FileSystemError would escape the handler and fail the test.
        std::rethrow_exception(error.cause());
    } catch (const FileSystemError& cause) {
        EXPECT_EQ(general_error_text(cause), QStringLiteral("FileSystemError: disk full"));
    }
    EXPECT_STREQ(error.what(), "メッセージ");
}
