#pragma once

#include <QString>
#include <QStringList>

namespace converter {

// A file name split at its last extension. The extension is the part from the last dot
// when that dot is neither the first nor the last character; otherwise it is empty.
struct NameParts {
    QString base;
    QString extension; // with its dot, letter case as in the name
};

NameParts split_file_name(const QString& file_name);

// The last extension of a file name, lower-cased (".jpg"), or "" when there is none.
QString lower_extension(const QString& file_name);

// Unicode full case folding ("ß" folds to "ss", "Σ" and "ς" to "σ").
QString fold_case(const QString& text);

// Ordering of names by their case-folded form, code point by code point.
bool folded_name_less(const QString& a, const QString& b);

// Sorts names stably by folded_name_less. Works on lists of names or of full paths
// (then the file names are compared).
void sort_by_folded_file_name(QStringList& paths);

// White space as the program understands it: general category Zs, or bidirectional class
// WS, B or S (this covers tabs, line breaks and the ideographic space).
bool is_white_space(char32_t code_point);

// The text without leading and trailing white space.
QString trim_white_space(const QString& text);

} // namespace converter
