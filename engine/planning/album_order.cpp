/*
 * Sorts an album's songs by keys computed once per song, and compares file names so that runs of
 * digits count as numbers. album_order() pairs each song with its key, sorts the pairs and drops
 * the keys again. key_less() looks at the tag numbers first and at the names only on a tie. Names
 * go through natural_compare() and, if that finds them equal, through folded_name_less(), the same
 * two steps as in natural_name_less().
 */
#include "engine/planning/album_order.h"

#include "engine/file_names.h"

#include <QFileInfo>

#include <algorithm>
#include <tuple>

namespace converter {
namespace {

constexpr int DISC_WITHOUT_NUMBER = 1;

bool is_digit(char32_t c)
{
    // Accepts decimal digits of any script, so a full-width "２" counts as 2, but not "²", which
    // belongs to another category.
    return QChar::category(c) == QChar::Number_DecimalDigit && QChar::digitValue(c) >= 0;
}

// <0, 0, >0 as a comes before, with or after b in natural order, both already case-folded.
int natural_compare(const QList<uint>& a, const QList<uint>& b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            // Two numbers: skip their leading zeros, then the longer is the larger, and of two of
            // the same length the first differing digit decides.
            while (i < a.size() && QChar::digitValue(a[i]) == 0)
                ++i;
            while (j < b.size() && QChar::digitValue(b[j]) == 0)
                ++j;
            qsizetype end_a = i;
            qsizetype end_b = j;
            while (end_a < a.size() && is_digit(a[end_a]))
                ++end_a;
            while (end_b < b.size() && is_digit(b[end_b]))
                ++end_b;
            // For "007" and "12" one digit is left against two, so the result is -1. No number is
            // ever built, so a long run of digits cannot overflow.
            if (end_a - i != end_b - j)
                return end_a - i < end_b - j ? -1 : 1;
            for (; i < end_a; ++i, ++j) {
                const int difference = QChar::digitValue(a[i]) - QChar::digitValue(b[j]);
                if (difference != 0)
                    return difference;
            }
            // Both indexes now stand behind equal numbers. A run of zeros has no digits left here,
            // so "0" and "00" tie as well.
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // Everything compared so far was equal, so the name with something left over comes second.
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

// What the order looks at, computed once per song.
struct SortKey {
    bool without_track;
    int disc;
    int track;
    QList<uint> folded_name;
    QString name;
};

SortKey key_of(const AlbumEntry& entry)
{
    const QString name = QFileInfo(entry.mp3_file).fileName();
    const bool without_track = !entry.position.track.has_value();
    // Songs without a track number share disc 0 and track 0, so a disc number in their tag has no
    // effect and their names alone order them.
    return {without_track, without_track ? 0 : entry.position.disc.value_or(DISC_WITHOUT_NUMBER),
            entry.position.track.value_or(0), fold_case(name).toUcs4(), name};
}

bool key_less(const SortKey& a, const SortKey& b)
{
    if (std::tie(a.without_track, a.disc, a.track) != std::tie(b.without_track, b.disc, b.track))
        return std::tie(a.without_track, a.disc, a.track) < std::tie(b.without_track, b.disc, b.track);
    const int natural = natural_compare(a.folded_name, b.folded_name);
    if (natural != 0)
        return natural < 0;
    return folded_name_less(a.name, b.name);
}

} // namespace

bool natural_name_less(const QString& a, const QString& b)
{
    const int natural = natural_compare(fold_case(a).toUcs4(), fold_case(b).toUcs4());
    return natural != 0 ? natural < 0 : folded_name_less(a, b);
}

std::vector<AlbumEntry> album_order(std::vector<AlbumEntry> songs)
{
    std::vector<std::pair<SortKey, AlbumEntry>> keyed;
    keyed.reserve(songs.size());
    // std::move is only a cast here; the entry is moved when the pair is built, after key_of() has
    // read it.
    for (AlbumEntry& song : songs)
        keyed.emplace_back(key_of(song), std::move(song));
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return key_less(a.first, b.first); });
    std::vector<AlbumEntry> ordered;
    ordered.reserve(keyed.size());
    for (auto& [key, song] : keyed)
        ordered.push_back(std::move(song));
    return ordered;
}

} // namespace converter
