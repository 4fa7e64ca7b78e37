#pragma once

// The text of a line as the layout sees it: Unicode code points, with the blank as the one
// white space left after collapsing.

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

namespace converter {

inline constexpr char32_t BLANK = U' ';

// Code points of a UTF-16 text as they are laid out: an unpaired surrogate stays a character of
// its own; combining marks beyond the 30 in a row that real text may hold are left out.
std::u32string code_points(QStringView text);

QString to_qstring(std::u32string_view text);

std::u32string_view without_trailing_blanks(std::u32string_view text);
std::u32string_view without_leading_blanks(std::u32string_view text);

// Every run of white space (line breaks included) becomes one blank; none at the ends.
std::u32string collapse_white_space(std::u32string_view text);

} // namespace converter
