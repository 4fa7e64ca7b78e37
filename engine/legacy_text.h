#pragma once

#include <QByteArray>
#include <QString>

namespace converter {

// Texts that a tag stores as Latin-1 (ID3v1 fields, ID3v2 frames with encoding byte 0) were
// often written by older Japanese software in Shift_JIS (Windows code page 932) instead.
enum class LegacyEncoding { Ascii, ShiftJis, Latin1 };

// Whether the bytes may end in the middle of a character, as a full fixed-width field does
// when the tagger cut the text at the field's length.
enum class TextEnd { Complete, MayBeCut };

struct LegacyText {
    QString text;
    LegacyEncoding read_as = LegacyEncoding::Ascii;

    bool operator==(const LegacyText&) const = default;
};

// Reads the bytes of a Latin-1-marked text. Pure ASCII stays as it is. The Shift_JIS reading
// is taken only when the Latin-1 reading cannot be real text (it holds a C1 control byte,
// 0x80-0x9F, which Latin-1 titles never contain) and the bytes are valid code page 932 that
// gives kana, kanji or full-width forms and nothing unprintable. Everything else is Latin-1.
// A quotation mark of Windows-1252 inside a word ("Don’t") keeps the text Latin-1 as well.
LegacyText read_legacy_text(const QByteArray& bytes, TextEnd end = TextEnd::Complete);

} // namespace converter
