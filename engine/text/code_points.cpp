/*
 * Converts between Qt's UTF-16 strings and strings of code points, and trims or collapses white
 * space in the latter. code_points() decodes and to_qstring() encodes again. The two trimming
 * functions copy nothing: they return views into the caller's text, which must outlive them.
 */
#include "engine/text/code_points.h"

#include "engine/file_names.h"

#include <unicode/uchar.h>

namespace converter {
namespace {

// Longest run of combining marks that is laid out; Unicode's stream-safe text format allows 30
// in a row. Longer runs are never real text, and shaping them costs the square of their length.
constexpr int MAX_COMBINING_MARKS = 30;

} // namespace

std::u32string code_points(QStringView text)
{
    std::u32string result;
    result.reserve(static_cast<std::size_t>(text.size()));
    int marks_in_row = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i].unicode(), text[i + 1].unicode());
            ++i;
        }
        // Any character that is no mark starts the count anew: a letter with 40 marks keeps the
        // first 30, and the next letter may carry 30 again.
        if ((U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_M_MASK) == 0)
            marks_in_row = 0;
        else if (++marks_in_row > MAX_COMBINING_MARKS)
            continue;
        result.push_back(c);
    }
    return result;
}

QString to_qstring(std::u32string_view text)
{
    QString result;
    result.reserve(static_cast<qsizetype>(text.size()));
    for (const char32_t c : text) {
        if (QChar::requiresSurrogates(c)) {
            result.append(QChar(QChar::highSurrogate(c)));
            result.append(QChar(QChar::lowSurrogate(c)));
        } else {
            result.append(QChar(static_cast<char16_t>(c)));
        }
    }
    return result;
}

std::u32string_view without_trailing_blanks(std::u32string_view text)
{
    while (!text.empty() && text.back() == BLANK)
        text.remove_suffix(1);
    return text;
}

std::u32string_view without_leading_blanks(std::u32string_view text)
{
    while (!text.empty() && text.front() == BLANK)
        text.remove_prefix(1);
    return text;
}

std::u32string collapse_white_space(std::u32string_view text)
{
    std::u32string result;
    result.reserve(text.size());
    bool pending_blank = false;
    for (const char32_t c : text) {
        if (c == U'\r' || c == U'\n' || is_white_space(c)) {
            pending_blank = true;
            continue;
        }
        // The blank is written only once another character follows, so "  a \n b  " becomes "a b":
        // at the front the result is still empty, and at the end nothing comes to write it.
        if (pending_blank && !result.empty())
            result.push_back(BLANK);
        pending_blank = false;
        result.push_back(c);
    }
    return result;
}

} // namespace converter
