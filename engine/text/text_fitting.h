#pragma once

// Measuring texts and fitting them into a width: shortening with "…" and wrapping.

#include "engine/text/font.h"
#include "engine/text/text_box.h"

#include <QString>
#include <QStringList>

namespace converter {

// The text box of text drawn at (x, y).
TextBox text_box(const QString& text, const Font& font, int x = 0, int y = 0);

// right - left of the text box at (0, 0).
int text_width(const QString& text, const Font& font);

// bottom - top of the text box of "Ag" at (0, 0): top of the capital to the foot of the descender.
int line_height(const Font& font);

// The text when it fits into max_width; otherwise its longest shortened form that fits with
// "…" at its end (blanks before the "…" removed); "…" alone when no shortened form fits.
QString trim_line_with_ellipsis(const QString& text, const Font& font, int max_width);

// Wraps text into 1 to max_lines lines no wider than max_width. White space (line breaks
// included) collapses to single blanks; lines break at the last blank that fits, else between
// characters; a cut-off last line ends in "…". Empty or blank text gives one empty line.
QStringList wrap_text_by_width(const QString& text, const Font& font, int max_width, int max_lines);

} // namespace converter
