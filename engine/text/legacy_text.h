#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace converter {

// Texts that a tag marks as Latin-1 (ID3v1 fields, ID3v2 frames with encoding byte 0) hold the
// bytes of whatever the tagger used: UTF-8 in many newer taggers and scripts, else the Windows
// code page of the user's language.
enum class LegacyEncoding {
    Ascii,
    Utf8,
    Windows1252, // Western European
    Windows1250, // Central European: Czech, Polish, Hungarian, Croatian, Slovak, Romanian
    Windows1251, // Cyrillic: Russian, Ukrainian, Bulgarian, Serbian, Belarusian
    ShiftJis,    // Windows code page 932, half-width katakana included
    EucKr,       // Windows code page 949, a superset of EUC-KR
    Gbk,         // GBK and GB18030
    Big5,        // Windows code page 950
};

// Whether the bytes may end in the middle of a character, as a full fixed-width field does
// when the tagger cut the text at the field's length.
enum class TextEnd { Complete, MayBeCut };

// The bytes of one Latin-1-marked text of a song.
struct LegacyField {
    QByteArray bytes;
    TextEnd end = TextEnd::Complete;
};

// One reading for all the Latin-1-marked texts of one file, since one tagger wrote them all
// and one title alone is too short to tell. Pure ASCII is Ascii. Texts that are valid UTF-8
// are UTF-8. Otherwise the encoding must read every text without an invalid byte sequence or
// an unprintable character; among those, ICU's charset detection and a few rules about how
// misread text looks decide. Without clear evidence the answer is Windows-1252.
LegacyEncoding choose_legacy_encoding(const QList<LegacyField>& fields);

// The text of one field in the chosen reading. Where the field cannot be read so, it is read
// as Windows-1252, whose five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) stay their
// Latin-1 characters. A field that may be cut loses a last character cut in half.
QString decode_legacy_text(const LegacyField& field, LegacyEncoding encoding);

struct LegacyText {
    QString text;
    LegacyEncoding read_as = LegacyEncoding::Ascii;

    bool operator==(const LegacyText&) const = default;
};

// Reads one text as a file that holds only this text.
LegacyText read_legacy_text(const QByteArray& bytes, TextEnd end = TextEnd::Complete);

} // namespace converter
