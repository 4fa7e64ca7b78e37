#pragma once

#include <QString>

#include <array>

namespace converter {

// One output format. Immutable: every number of the frame layout lives here.
struct VideoProfile {
    QString name; // "FHD" or "SD"
    int width = 0;
    int height = 0;
    int panel_width = 0;
    int cover_size = 0;
    int label_font_size = 0;
    int value_font_size = 0;
    int left_margin = 0;
    int top_margin = 0;
    int section_height = 0;
    int line_spacing = 0;
    int max_lines = 0;

    bool is_fhd() const { return name == QLatin1String("FHD"); }
    bool is_sd() const { return name == QLatin1String("SD"); }

    // Derived layout numbers.
    int text_area_width() const { return panel_width - 2 * left_margin; }
    int section_top(int index) const { return top_margin + index * section_height; }
    int cover_vertical_margin() const { return (height - cover_size) / 2; }
};

// The only two profiles, FHD first.
const std::array<VideoProfile, 2>& video_profiles();

// Looks a profile up by name after full Unicode upper-casing (the name is not trimmed).
// Throws ConversionError("出力サイズの設定が正しくありません。") for an unknown name.
VideoProfile get_profile(const QString& profile_name);

// Where a batch item's cover came from, in the planner's order of preference.
inline const QString COVER_TYPE_INDIVIDUAL = QStringLiteral("個別");
inline const QString COVER_TYPE_COMMON = QStringLiteral("共通");
inline const QString COVER_TYPE_EMBEDDED = QStringLiteral("埋め込み");
inline const QString COVER_TYPE_STANDARD = QStringLiteral("標準");
// The cover the user named for an album video.
inline const QString COVER_TYPE_CHOSEN = QStringLiteral("指定");

// One planned conversion of a batch.
struct BatchItem {
    QString mp3_file;
    QString cover_file;
    QString output_file;
    QString cover_type; // one of the COVER_TYPE_* texts

    bool operator==(const BatchItem&) const = default;
};

} // namespace converter
