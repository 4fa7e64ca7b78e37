/*
 * Splits file names at their last dot and compares, sorts and trims text by Unicode rules, with
 * ICU doing the folding, the ordering and the character classes. The comparison and the sort both
 * pass names through fold_case and then compare_code_points, so they agree on the order. No state
 * is kept between calls.
 */
#include "engine/file_names.h"

#include <QFileInfo>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <vector>

namespace converter {

NameParts split_file_name(const QString& file_name)
{
    const qsizetype dot = file_name.lastIndexOf(QLatin1Char('.'));
    // ".bashrc" (dot at 0), "name." and a name without a dot (-1) stay whole; "a.tar.gz" splits
    // into "a.tar" and ".gz".
    if (dot <= 0 || dot == file_name.size() - 1)
        return {file_name, QString()};
    return {file_name.left(dot), file_name.mid(dot)};
}

QString lower_extension(const QString& file_name)
{
    return split_file_name(file_name).extension.toLower();
}

QString fold_case(const QString& text)
{
    if (text.isEmpty())
        return text;
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const int32_t length = static_cast<int32_t>(text.size());
    // Full folding grows a text by at most a factor of three.
    std::vector<UChar> buffer(static_cast<size_t>(length) * 3 + 1);
    UErrorCode status = U_ZERO_ERROR;
    int32_t folded = u_strFoldCase(buffer.data(), static_cast<int32_t>(buffer.size()), source, length,
                                   U_FOLD_CASE_DEFAULT, &status);
    // ICU returns the length it needs even when the buffer is too small, so one retry at that size
    // is enough. The status must be reset first, because ICU functions do nothing when handed a
    // failure status.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        buffer.resize(static_cast<size_t>(folded) + 1);
        status = U_ZERO_ERROR;
        folded = u_strFoldCase(buffer.data(), static_cast<int32_t>(buffer.size()), source, length,
                               U_FOLD_CASE_DEFAULT, &status);
    }
    if (U_FAILURE(status))
        return text.toCaseFolded();
    return QString(reinterpret_cast<const QChar*>(buffer.data()), folded);
}

namespace {

// Compares two texts code point by code point (UTF-16 order differs above U+FFFF).
int compare_code_points(const QString& a, const QString& b)
{
    // The last argument asks for code point order: U+FF5E sorts before U+1F600, though as a UTF-16
    // unit 0xFF5E is greater than the surrogate 0xD83D.
    return u_strCompare(reinterpret_cast<const UChar*>(a.utf16()), static_cast<int32_t>(a.size()),
                        reinterpret_cast<const UChar*>(b.utf16()), static_cast<int32_t>(b.size()), true);
}

} // namespace

bool folded_name_less(const QString& a, const QString& b)
{
    return compare_code_points(fold_case(a), fold_case(b)) < 0;
}

void sort_by_folded_file_name(QStringList& paths)
{
    // Fold each name once, not once per comparison.
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths)
        keyed.emplace_back(fold_case(QFileInfo(path).fileName()), path);
    // Names that fold alike, such as "A.png" and "a.png", keep the order they had in the list.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& x, const auto& y) { return compare_code_points(x.first, y.first) < 0; });
    paths.clear();
    for (auto& entry : keyed)
        paths.append(std::move(entry.second));
}

bool is_white_space(char32_t code_point)
{
    const auto c = static_cast<UChar32>(code_point);
    if (u_charType(c) == U_SPACE_SEPARATOR)
        return true;
    const UCharDirection direction = u_charDirection(c);
    return direction == U_WHITE_SPACE_NEUTRAL || direction == U_BLOCK_SEPARATOR ||
           direction == U_SEGMENT_SEPARATOR;
}

QString trim_white_space(const QString& text)
{
    const QList<uint> code_points = text.toUcs4();
    qsizetype start = 0;
    qsizetype end = code_points.size();
    while (start < end && is_white_space(code_points[start]))
        ++start;
    // The bound is start, not 0: a text of white space alone has already moved start to the end,
    // so the length below is 0 and never negative.
    while (end > start && is_white_space(code_points[end - 1]))
        --end;
    if (start == 0 && end == code_points.size())
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(code_points.constData() + start), end - start);
}

} // namespace converter
