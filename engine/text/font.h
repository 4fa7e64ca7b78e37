#pragma once

// The one Japanese font, face 0 of FONT_FILE: FreeType outlines and metrics, HarfBuzz shaping
// (kerning and ligatures included).

#include <QString>

#include <memory>

namespace converter {

inline const QString FONT_UNREADABLE = QStringLiteral("日本語フォントを読み込めませんでした。");

// Face 0 of the font file at a size in pixels (the em height). Owns its FreeType and HarfBuzz
// objects while it lives; released, they are kept for the next load of the same font and size.
// Not for concurrent use: each thread loads its own fonts.
class Font {
public:
    struct Data;

    explicit Font(std::unique_ptr<Data> data);
    Font(Font&&) noexcept;
    Font& operator=(Font&&) noexcept;
    ~Font();

    int size() const;
    // The ascender in whole pixels: the distance from the anchoring point down to the baseline.
    int ascent() const;

    Data& data() const { return *data_; }

private:
    void release() noexcept;

    std::unique_ptr<Data> data_;
};

// Loads FONT_FILE at the given pixel size, reusing a released font of that file and size.
// Throws ConversionError when the file is missing (the message names the path) or cannot be
// read as a font (the cause is kept).
Font load_font(int size);

} // namespace converter
