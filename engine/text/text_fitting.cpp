#include "engine/text/text_fitting.h"

#include "engine/text/code_points.h"
#include "engine/text/font_data.h"
#include "engine/text/glyph_run.h"
#include "engine/text/prefix_layout.h"

#include <algorithm>

namespace converter {
namespace {

constexpr char32_t ELLIPSIS = U'\u2026';
constexpr std::u32string_view ELLIPSIS_TEXT = U"\u2026";

} // namespace

TextBox text_box(const QString& text, const Font& font, int x, int y)
{
    Font::Data& data = font.data();
    const std::u32string characters = code_points(text);
    GlyphRun run;
    for (const Font::Data::Glyph& glyph : data.shape(characters, 0, characters.size()))
        run.place(data, glyph);
    return run.box(x, y, data.ascent);
}

int text_width(const QString& text, const Font& font)
{
    return text_box(text, font).width();
}

int line_height(const Font& font)
{
    return text_box(QStringLiteral("Ag"), font).height();
}

QString trim_line_with_ellipsis(const QString& text, const Font& font, int max_width)
{
    const std::u32string characters = code_points(text);
    PrefixLayout layout(font.data(), characters, max_width);
    if (layout.fits())
        return text;
    // Candidates from the longest down: drop one more character each time, then the blanks
    // that end up last. A shortened text that ends in a blank gives the same candidate as the
    // shorter one without those blanks, which comes later in the scan, so it is passed over.
    // The longer candidates are too wide by the ink they share with the text alone.
    const std::size_t candidates_below = std::min(characters.size(), layout.too_wide_from());
    for (std::size_t end = candidates_below == 0 ? 0 : candidates_below - 1; end > 0; --end) {
        if (characters[end - 1] == BLANK)
            continue;
        if (layout.width(end, ELLIPSIS_TEXT) <= max_width)
            return to_qstring(std::u32string_view(characters).substr(0, end)) + QChar(ELLIPSIS);
    }
    return QString(QChar(ELLIPSIS));
}

QStringList wrap_text_by_width(const QString& text, const Font& font, int max_width, int max_lines)
{
    const std::u32string normalised = collapse_white_space(code_points(text));
    if (normalised.empty())
        return {QString()};

    QStringList lines;
    std::u32string_view remaining = normalised;
    while (!remaining.empty() && lines.size() < std::max(1, max_lines)) {
        PrefixLayout layout(font.data(), remaining, max_width);
        if (layout.fits()) {
            lines.append(to_qstring(remaining));
            remaining = {};
            break;
        }
        // The longest prefix that fits, searched from one character up; at least one character.
        // The search ends before the prefixes that are too wide by the ink they share with the
        // text alone.
        const std::size_t searched_below = std::min(remaining.size(), layout.too_wide_from());
        std::size_t fitting = 0;
        while (fitting + 1 < searched_below && layout.width(fitting + 1) <= max_width)
            ++fitting;
        fitting = std::max<std::size_t>(fitting, 1);

        const std::size_t blank = remaining.substr(0, fitting).rfind(BLANK);
        const bool at_blank = blank != std::u32string_view::npos && blank > 0;
        const std::size_t line_end = at_blank ? blank : fitting;
        const std::size_t rest_start = at_blank ? blank + 1 : fitting;
        lines.append(to_qstring(without_trailing_blanks(remaining.substr(0, line_end))));
        remaining = without_leading_blanks(remaining.substr(rest_start));
    }
    // Text left over: the last line continues with it, without the blank it broke at, and is
    // shortened with "…".
    if (!remaining.empty())
        lines.last() = trim_line_with_ellipsis(lines.last() + to_qstring(remaining), font, max_width);
    return lines;
}

} // namespace converter
