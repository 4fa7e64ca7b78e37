#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace converter {

// Texts that a tag marks as Latin-1 (ID3v1 fields, ID3v2 frames with encoding byte 0) were
// written by most Windows taggers in Windows-1252, and by older Japanese ones in Shift_JIS
// (Windows code page 932).
enum class LegacyEncoding { Ascii, ShiftJis, Windows1252 };

// Whether the bytes may end in the middle of a character, as a full fixed-width field does
// when the tagger cut the text at the field's length.
enum class TextEnd { Complete, MayBeCut };

// The bytes of one Latin-1-marked text of a song.
struct LegacyField {
    QByteArray bytes;
    TextEnd end = TextEnd::Complete;
};

// One reading for all the Latin-1-marked texts of one file, since one tagger wrote them all.
// Shift_JIS is chosen only on strong evidence: every non-ASCII text reads as code page 932 without
// an unprintable character and without a Japanese character glued between Latin letters ("C忖r"
// is "Cœur"); the texts hold a byte 0x80-0x9F, where Windows-1252 keeps its typographic marks;
// and at least one text reads plainly Japanese: kana, two Japanese characters in a row, a text
// that is Japanese characters only, or a byte that Windows-1252 leaves unassigned. Otherwise
// Windows-1252; pure ASCII is Ascii.
LegacyEncoding choose_legacy_encoding(const QList<LegacyField>& fields);

// The text of one field in the chosen reading. Windows-1252's five unassigned bytes (0x81,
// 0x8D, 0x8F, 0x90, 0x9D) stay their Latin-1 characters. A Shift_JIS field cut through its last
// character loses that half.
QString decode_legacy_text(const LegacyField& field, LegacyEncoding encoding);

struct LegacyText {
    QString text;
    LegacyEncoding read_as = LegacyEncoding::Ascii;

    bool operator==(const LegacyText&) const = default;
};

// Reads one text as a file that holds only this text.
LegacyText read_legacy_text(const QByteArray& bytes, TextEnd end = TextEnd::Complete);

} // namespace converter
