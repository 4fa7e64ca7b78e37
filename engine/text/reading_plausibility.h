#pragma once

#include "engine/text/legacy_text.h"

#include <QString>
#include <QStringList>

namespace converter {

// How the texts of one file look when read in one encoding, judged by the signs that bytes of
// another encoding leave behind. ICU's statistics need more text than a song's tags hold to
// see these; the signs show in a single word.
struct ReadingSigns {
    // Bytes of another encoding: a reading that no tagger of this encoding wrote.
    bool misread = false;
    // Bytes of Central European text in the Windows-1252 reading: a symbol glued to letters
    // ("Ma³goœka", "Prze¿yj", "ªtefan"), "Ð" opening a word ("Ðorðe"), Czech and Slovene letters
    // (š, ž) beside letters that Windows-1250 reads otherwise.
    bool central_european = false;
    // Two characters of a multi-byte reading in a row. A single one beside Latin letters is as
    // often a Western letter pair ("Àíe" reads "理e" in GBK) as a character of its own.
    bool character_pair = false;
    // A Shift_JIS reading that is Japanese beyond doubt (see plainly_japanese).
    bool plainly_japanese = false;
};

// The signs in the texts, read in the encoding from the fields (one text per field).
ReadingSigns reading_signs(const QList<LegacyField>& fields, const QStringList& texts,
                           LegacyEncoding encoding);

} // namespace converter
