#pragma once

#include "engine/text/legacy_text.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace converter {

// Whether the Shift_JIS reading of one file's texts is Japanese beyond doubt, where ICU cannot
// tell: a title of one or two kanji ("愛", "歌手") is too short for its statistics. Takes the
// fields and their Shift_JIS reading. It is Japanese when a field holds a byte 0x80-0x9F, where
// Windows-1252 keeps its typographic marks; and a text reads plainly Japanese: kana, two Japanese
// characters in a row, a text of Japanese characters only that holds such a byte, or a byte
// that Windows-1252 leaves unassigned.
bool plainly_japanese(const QList<LegacyField>& fields, const QStringList& texts);

// Kanji or other Japanese characters without kana between Latin letters, or kanji right before
// a small one, come from Western bytes whose second byte is a letter: "C忖r" is "Cœur", "I裕he"
// is "I—The", "司枡k" is "Žižek". Japanese puts kana there ("DJみそしるとMCごはん") or a blank.
bool japanese_glued_to_latin_letters(const QString& text);

} // namespace converter
