/*
 * Holds the fixed table of output formats and looks them up by upper-cased name.
 */
#include "engine/profiles.h"

#include "engine/errors.h"

namespace converter {

const std::array<VideoProfile, 2>& video_profiles()
{
    // Values follow VideoProfile's field order; for FHD the text area is 960 - 2 * 70 = 820 wide.
    static const std::array<VideoProfile, 2> profiles{{
        {QStringLiteral("FHD"), 1920, 1080, 960, 960, 30, 52, 70, 100, 305, 12, 3},
        {QStringLiteral("SD"), 720, 480, 360, 360, 15, 25, 24, 28, 142, 5, 3},
    }};
    return profiles;
}

VideoProfile get_profile(const QString& profile_name)
{
    const QString key = profile_name.toUpper();
    for (const VideoProfile& profile : video_profiles()) {
        if (profile.name == key)
            return profile;
    }
    throw ConversionError(QStringLiteral("出力サイズの設定が正しくありません。"));
}

} // namespace converter
