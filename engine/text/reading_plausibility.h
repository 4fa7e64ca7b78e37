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
};

ReadingSigns reading_signs(const QStringList& texts, LegacyEncoding encoding);

} // namespace converter
