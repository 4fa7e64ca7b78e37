#include "engine/legacy_text.h"

#include <gtest/gtest.h>

#include <ostream>

namespace converter {

void PrintTo(const LegacyText& read, std::ostream* out)
{
    const char* const names[] = {"ASCII", "Shift_JIS", "Latin-1"};
    *out << '"' << read.text.toStdString() << "\" as " << names[static_cast<int>(read.read_as)];
}

} // namespace converter

using namespace converter;

namespace {

struct ShiftJisCase {
    const char* bytes; // as older Japanese taggers wrote them (code page 932)
    const char* text;  // what the panel must show
};

const ShiftJisCase SHIFT_JIS_CASES[] = {
    {"\x83\x65\x83\x58\x83\x67\x8b\xc8", "テスト曲"},
    {"\x89\xcc\x8e\xe8", "歌手"},
    {"\x96\xe9\x96\xbe\x82\xaf\x82\xcc\x89\xcc", "夜明けの歌"},
    {"\x8e\x52\x93\x63\x20\x89\xd4\x8e\x71", "山田 花子"},
    {"\x89\x46\x91\xbd\x93\x63\x83\x71\x83\x4a\x83\x8b", "宇多田ヒカル"},
    {"\x82\x72\x82\x6c\x82\x60\x82\x6f", "ＳＭＡＰ"},
    {"\x88\xa4", "愛"},
    {"\x89\x4a", "雨"},
    {"\x9f\x54", "鬱"},
    {"\x4c\x6f\x76\x65\x83\x5c\x83\x93\x83\x4f", "Loveソング"},
    {"\x54\x83\x56\x83\x83\x83\x63", "Tシャツ"},
    // 0x5C as the second byte is part of the character, not a backslash.
    {"\x95\x5c\x8e\xa6", "表示"},
    {"\x83\x5c\x83\x74\x83\x67", "ソフト"},
    // Code page 932 reads 0x8160 as the full-width tilde.
    {"\x81\x60\x82\xd3\x82\xbd\x82\xe8\x81\x60", "～ふたり～"},
    {"\x81\xf4\x8d\xf7\x82\xcc\x8b\x47\x90\xdf\x81\x99", "♪桜の季節☆"},
    // NEC and IBM extensions of code page 932.
    {"\x87\x40\x82\xcd\x82\xb6\x82\xdc\x82\xe8", "①はじまり"},
    {"\xee\xe0\x8b\xb4", "髙橋"},
    {"\x4d\x72\x2e\x43\x68\x69\x6c\x64\x72\x65\x6e\x81\x75\x96\xbc\x82\xe0\x82\xc8\x82\xab\x8e\x8d\x81\x76",
     "Mr.Children「名もなき詩」"},
    // Full-width kana beside half-width kana.
    {"\x83\x41\x83\x43\x20\xc3\xbd\xc4", "アイ ﾃｽﾄ"},
};

TEST(LegacyTextTest, ShiftJisTitlesReadAsJapanese)
{
    for (const ShiftJisCase& c : SHIFT_JIS_CASES) {
        SCOPED_TRACE(c.text);
        const LegacyText expected{QString::fromUtf8(c.text), LegacyEncoding::ShiftJis};
        EXPECT_EQ(read_legacy_text(QByteArray(c.bytes)), expected);
        EXPECT_EQ(read_legacy_text(QByteArray(c.bytes), TextEnd::MayBeCut), expected);
    }
}

// Real Latin-1 titles, short ones included. Several of them are valid code page 932 that
// gives kanji ("Pokémon" would read "Pok駑on", "Blåmåne" "Bl蚓蚣e"); none may change.
const char* const LATIN_1_TITLES[] = {
    "Beyoncé",
    "Ça plane pour moi",
    "Motörhead",
    "Pokémon",
    "Amélie",
    "Les Misérables",
    "Blåmåne",
    "Àíe",
    "Él",
    "Ça",
    "Éa",
    "Sigur Rós",
    "Björk",
    "Señorita",
    "Über",
    "Mañana",
    "Noël",
    "Déjà vu",
    "¿Qué?",
    "Hüsker Dü",
    "Ólafur Arnalds",
    "Café",
    "Zoë",
    "Ñ",
    "é",
    "ß",
    "Ålesund",
    "Ærø",
    "Øya",
    "Fête",
    "Müde",
    "Ça va?",
    "Æon",
    "Ìè",
    "ÿ",
};

TEST(LegacyTextTest, LatinOneTitlesStayAsTheyAre)
{
    for (const char* title : LATIN_1_TITLES) {
        SCOPED_TRACE(title);
        const QString text = QString::fromUtf8(title);
        const LegacyText expected{text, LegacyEncoding::Latin1};
        EXPECT_EQ(read_legacy_text(text.toLatin1()), expected);
        EXPECT_EQ(read_legacy_text(text.toLatin1(), TextEnd::MayBeCut), expected);
    }
}

struct Latin1Case {
    const char* name;
    const char* bytes;
};

// Bytes with a Shift_JIS look that must still be read as Latin-1 (as the tag marks them).
const Latin1Case STAYS_LATIN_1_CASES[] = {
    // Windows-1252 apostrophes inside words ("Don’t Stop Me Now", "Rock’n’Roll", "I’m Yours", "L’Arc").
    {"Windows1252Dont", "\x44\x6f\x6e\x92\x74\x20\x53\x74\x6f\x70\x20\x4d\x65\x20\x4e\x6f\x77"},
    {"Windows1252RockNRoll", "\x52\x6f\x63\x6b\x92\x6e\x92\x52\x6f\x6c\x6c"},
    {"Windows1252Im", "\x49\x92\x6d\x20\x59\x6f\x75\x72\x73"},
    {"Windows1252LArc", "\x4c\x92\x41\x72\x63"},
    // Half-width katakana alone ("ﾃｽﾄ") are single bytes that are letters in Latin-1 too.
    {"HalfWidthKanaOnly", "\xc3\xbd\xc4"},
    // A rare kanji whose bytes are two Latin-1 letters ("駑" is "ém").
    {"KanjiWithoutControlBytes", "\xe9\x6d"},
    // Symbols only ("★☆"): neither kana, kanji nor full-width forms.
    {"SymbolsOnly", "\x81\x9a\x81\x99"},
    // "テスト" followed by a control character.
    {"ShiftJisWithControlCharacter", "\x83\x65\x83\x58\x83\x67\x01"},
    // A lead byte followed by a blank is not code page 932.
    {"BrokenDoubleByteCharacter", "\x83\x20\x83\x58"},
    // 0x80 and 0xA0 are no characters of code page 932.
    {"UndefinedSingleBytes", "\x83\x65\x80\xa0"},
    // The user-defined area (0xF040-0xF9FC) gives private-use characters.
    {"UserDefinedCharacter", "\xf0\x40\x83\x65"},
    // "テスト" with the first byte of "曲" only.
    {"CutLastCharacterInACompleteText", "\x83\x65\x83\x58\x83\x67\x8b"},
};

TEST(LegacyTextTest, DoubtfulBytesStayLatinOne)
{
    for (const Latin1Case& c : STAYS_LATIN_1_CASES) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes(c.bytes);
        EXPECT_EQ(read_legacy_text(bytes), (LegacyText{QString::fromLatin1(bytes), LegacyEncoding::Latin1}));
    }
}

TEST(LegacyTextTest, AsciiIsKept)
{
    for (const char* text : {"", "Yesterday", "B'z", "Mr.Children", "back\\slash ~tilde~", "\t tab "}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read_legacy_text(QByteArray(text)),
                  (LegacyText{QString::fromLatin1(text), LegacyEncoding::Ascii}));
    }
}

struct CutCase {
    const char* name;
    const char* bytes;
    const char* text;
    LegacyEncoding read_as;
};

// A full 30-byte ID3v1 field may end in the first byte of a double-byte character.
const CutCase CUT_CASES[] = {
    {"CutThroughTheLastCharacter", "\x83\x65\x83\x58\x83\x67\x8b", "テスト", LegacyEncoding::ShiftJis},
    {"ThirtyBytesOfKanaCutAfterFourteen",
     "\x41\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9\x82\xab\x82\xad\x82\xaf\x82\xb1\x82\xb3\x82\xb5"
     "\x82\xb7\x82\xb9\x82",
     "Aあいうえおかきくけこさしすせ", LegacyEncoding::ShiftJis},
    {"CutAfterAWholeCharacter", "\x83\x65\x83\x58\x83\x67", "テスト", LegacyEncoding::ShiftJis},
    {"Latin1EndingInAnAccent", "\x42\x65\x79\x6f\x6e\x63\xe9", "Beyoncé", LegacyEncoding::Latin1},
    // Only the last character may be cut; a broken one before it is not Shift_JIS.
    {"BrokenBeforeTheEnd", "\x83\x20\x83\x58\x83", "\u0083 \u0083X\u0083", LegacyEncoding::Latin1},
};

TEST(LegacyTextTest, FullFieldMayEndInHalfACharacter)
{
    for (const CutCase& c : CUT_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_legacy_text(QByteArray(c.bytes), TextEnd::MayBeCut),
                  (LegacyText{QString::fromUtf8(c.text), c.read_as}));
    }
}

} // namespace
