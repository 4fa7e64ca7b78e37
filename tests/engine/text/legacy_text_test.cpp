#include "engine/text/legacy_text.h"
#include "support/tagging.h"

#include <gtest/gtest.h>

#include <ostream>

namespace converter {

void PrintTo(LegacyEncoding encoding, std::ostream* out)
{
    const char* const names[] = {"ASCII",     "UTF-8",  "Windows-1252", "Windows-1250", "Windows-1251",
                                 "Shift_JIS", "EUC-KR", "GBK",          "Big5"};
    *out << names[static_cast<int>(encoding)];
}

void PrintTo(const LegacyText& read, std::ostream* out)
{
    *out << '"' << read.text.toStdString() << "\" as ";
    PrintTo(read.read_as, out);
}

} // namespace converter

using namespace converter;
using testing_support::legacy_bytes;

namespace {

const char* const WINDOWS_1252 = "windows-1252";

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
    // A title of one kanji alone reads "ˆ¤", "‰J", "ŸT" in Windows-1252: no Western title.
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
    // Symbols only, but 0x81 is no character of Windows-1252.
    {"\x81\x9a\x81\x99", "★☆"},
    // NEC and IBM extensions of code page 932.
    {"\x87\x40\x82\xcd\x82\xb6\x82\xdc\x82\xe8", "①はじまり"},
    {"\xee\xe0\x8b\xb4", "髙橋"},
    {"\x4d\x72\x2e\x43\x68\x69\x6c\x64\x72\x65\x6e\x81\x75\x96\xbc\x82\xe0\x82\xc8\x82\xab\x8e\x8d\x81\x76",
     "Mr.Children「名もなき詩」"},
    // Full-width kana beside half-width kana.
    {"\x83\x41\x83\x43\x20\xc3\xbd\xc4", "アイ ﾃｽﾄ"},
    // Kana between Latin letters, as in Japanese artist names.
    {"DJ\x82\xdd\x82\xbb\x82\xb5\x82\xe9\x82\xc6MC\x82\xb2\x82\xcd\x82\xf1", "DJみそしるとMCごはん"},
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

// Western titles as Windows taggers wrote them. Many are valid code page 932 too: "Mon Cœur"
// would read "Mon C忖r", "Part I—The" "Part I裕he", "’Round" "坦ound", "Žena" "仔na",
// "Pokémon" "Pok駑on", "Blåmåne" "Bl蚓蚣e". None may change.
const char* const WESTERN_TITLES[] = {
    // Typographic marks of Windows-1252.
    "Mon Cœur Qui Bat",
    "Part I—The Beginning",
    "’Round Midnight",
    "Don’t Stop “Heroes”",
    "Price 5€",
    "Rock’n’Roll",
    "I’m Yours",
    "L’Arc",
    "Smokin’ Joe",
    "Wait…",
    "Wait…Now",
    "Love™",
    "The Best – Live",
    "„Guten Tag“",
    "‘Sweet’",
    "• Intro •",
    "Œuvres",
    "Œil",
    "Ÿ",
    // Czech and Slovene letters that Windows-1252 holds.
    "Žena",
    "Šumi gozd",
    "Naša pesem",
    "Žalostna",
    // Latin-1 letters.
    "Beyoncé",
    "Ça plane pour moi",
    "Motörhead",
    "Pokémon",
    "Amélie",
    "Les Misérables",
    "Blåmåne",
    "Àíe",
    "Él",
    "él",
    "Ça",
    "ça va",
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
    "Naïve",
};

TEST(LegacyTextTest, WesternTitlesReadAsWindows1252)
{
    for (const char* title : WESTERN_TITLES) {
        SCOPED_TRACE(title);
        const QString text = QString::fromUtf8(title);
        const QByteArray bytes = legacy_bytes(text, WINDOWS_1252);
        ASSERT_FALSE(bytes.isEmpty());
        const LegacyText expected{text, LegacyEncoding::Windows1252};
        EXPECT_EQ(read_legacy_text(bytes), expected);
        EXPECT_EQ(read_legacy_text(bytes, TextEnd::MayBeCut), expected);
    }
}

TEST(LegacyTextTest, EveryHighControlByteIsItsWindows1252Character)
{
    for (int byte = 0x80; byte <= 0x9f; ++byte) {
        SCOPED_TRACE(byte);
        const LegacyField field{QByteArray(1, char(byte)), TextEnd::Complete};
        const QString read = decode_legacy_text(field, LegacyEncoding::Windows1252);
        ASSERT_EQ(read.size(), 1);
        const bool unassigned = byte == 0x81 || byte == 0x8d || byte == 0x8f || byte == 0x90 || byte == 0x9d;
        if (unassigned)
            EXPECT_EQ(read.at(0).unicode(), byte);
        else
            EXPECT_EQ(legacy_bytes(read, WINDOWS_1252), field.bytes);
    }
}

struct DoubtfulCase {
    const char* name;
    const char* bytes;
    const char* text; // the Windows-1252 reading
};

// Bytes with a Shift_JIS look that are still read as Windows-1252.
const DoubtfulCase DOUBTFUL_CASES[] = {
    // Half-width katakana alone ("ﾃｽﾄ") are single bytes that are letters in Windows-1252 too.
    {"HalfWidthKanaOnly", "\xc3\xbd\xc4", "Ã½Ä"},
    // A rare kanji whose bytes are two Latin-1 letters ("駑" is "ém").
    {"KanjiWithoutHighControlBytes", "\xe9\x6d", "ém"},
    // One kanji beside Latin letters ("坦ound") is no evidence.
    {"OneKanjiBesideLatinLetters", "\x92\x52\x6f\x75\x6e\x64", "’Round"},
    // "テスト" followed by a control character.
    {"ShiftJisWithControlCharacter", "\x83\x65\x83\x58\x83\x67\x01", "ƒeƒXƒg\x01"},
    // A lead byte followed by a blank is not code page 932.
    {"BrokenDoubleByteCharacter", "\x83\x20\x83\x58", "ƒ ƒX"},
    // 0x80 and 0xA0 are no characters of code page 932.
    {"UndefinedSingleBytes", "\x83\x65\x80\xa0", "ƒe€\u00a0"},
    // The user-defined area (0xF040-0xF9FC) gives private-use characters.
    {"UserDefinedCharacter", "\xf0\x40\x83\x65", "ð@ƒe"},
    // "テスト" with the first byte of "曲" only.
    {"CutLastCharacterInACompleteText", "\x83\x65\x83\x58\x83\x67\x8b", "ƒeƒXƒg‹"},
    // Windows-1252 leaves 0x81 unassigned; it stays U+0081 where the text is no Shift_JIS.
    {"UnassignedByteInABrokenText", "\x81\x20", "\u0081 "},
};

TEST(LegacyTextTest, DoubtfulBytesReadAsWindows1252)
{
    for (const DoubtfulCase& c : DOUBTFUL_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_legacy_text(QByteArray(c.bytes)),
                  (LegacyText{QString::fromUtf8(c.text), LegacyEncoding::Windows1252}));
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
    {"WesternEndingInAnAccent", "\x42\x65\x79\x6f\x6e\x63\xe9", "Beyoncé", LegacyEncoding::Windows1252},
    // Only the last character may be cut; a broken one before it is not Shift_JIS.
    {"BrokenBeforeTheEnd", "\x83\x20\x83\x58\x83", "ƒ ƒXƒ", LegacyEncoding::Windows1252},
    // "テスト" in UTF-8 without the last byte of "ト".
    {"Utf8CutThroughTheLastCharacter", "\xe3\x83\x86\xe3\x82\xb9\xe3\x83", "テス", LegacyEncoding::Utf8},
    // "Дом" in Windows-1251 ends in a letter, not in half a character.
    {"CyrillicEndingInALetter", "\xc4\xee\xec \xc4\xee\xec", "Дом Дом", LegacyEncoding::Windows1251},
};

TEST(LegacyTextTest, FullFieldMayEndInHalfACharacter)
{
    for (const CutCase& c : CUT_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_legacy_text(QByteArray(c.bytes), TextEnd::MayBeCut),
                  (LegacyText{QString::fromUtf8(c.text), c.read_as}));
    }
}

struct FileCase {
    const char* name;
    QList<const char*> texts; // the file's Latin-1-marked texts, in Unicode
    const char* code_page;    // how its tagger wrote them
    LegacyEncoding read_as;
};

// The reading is decided by all texts of a file together.
const FileCase FILE_CASES[] = {
    // "愛 (Live)" alone would read "ˆ¤ (Live)"; the artist's kana settle it.
    {"KanjiTitleWithAJapaneseArtist",
     {"愛 (Live)", "美空ひばり"},
     "ibm-943_P15A-2003",
     LegacyEncoding::ShiftJis},
    {"KanjiTitleAlone", {"愛 (Live)"}, "ibm-943_P15A-2003", LegacyEncoding::Windows1252},
    {"OneKanjiTitleKanjiOnlyArtist",
     {"雨", "森高千里", "ＴＨＥ ＢＥＳＴ"},
     "ibm-943_P15A-2003",
     LegacyEncoding::ShiftJis},
    {"JapaneseAlbumBesideAsciiTexts",
     {"Intro", "Band", "夜明け"},
     "ibm-943_P15A-2003",
     LegacyEncoding::ShiftJis},
    // One text that cannot be Shift_JIS makes the whole file Western.
    {"WesternTitleAndArtist",
     {"’Round Midnight", "Thelonious Monk", "Monk’s Dream"},
     WINDOWS_1252,
     LegacyEncoding::Windows1252},
    {"GluedKanjiBesideKanaLookingText",
     {"Mon Cœur Qui Bat", "ƒeƒXƒg"},
     WINDOWS_1252,
     LegacyEncoding::Windows1252},
    {"AsciiOnly", {"Yesterday", "The Beatles", "Help!"}, WINDOWS_1252, LegacyEncoding::Ascii},
    // UTF-8 in Latin-1 fields comes first: "テスト" is no "ãƒ†ã‚¹ãƒˆ", "Ángel" no half-width
    // katakana, even beside a Shift_JIS-looking text.
    {"Utf8Japanese", {"テスト"}, "UTF-8", LegacyEncoding::Utf8},
    {"Utf8AccentThatShiftJisReadsAsKatakana", {"Ángel", "Ángel Parra"}, "UTF-8", LegacyEncoding::Utf8},
    {"Utf8BesideTypographicMarks", {"Beyoncé", "B’Day"}, "UTF-8", LegacyEncoding::Utf8},
    // Czech and Serbian names that code page 932 reads as kanji ("司枡k"); their letters are the
    // same bytes in Windows-1252 and -1250.
    {"NamesThatShiftJisReadsAsKanji",
     {"Šešelj", "Žižek", "Žižkov"},
     WINDOWS_1252,
     LegacyEncoding::Windows1252},
    {"Czech", {"Když mě brali za vojáka", "Jaromír Nohavica"}, "windows-1250", LegacyEncoding::Windows1250},
    {"Polish", {"Małgośka", "Maryla Rodowicz"}, "windows-1250", LegacyEncoding::Windows1250},
    {"Russian", {"Группа крови", "Кино"}, "windows-1251", LegacyEncoding::Windows1251},
    {"Korean", {"사랑했지만", "김광석"}, "windows-949", LegacyEncoding::EucKr},
    {"SimplifiedChinese", {"月亮代表我的心", "邓丽君"}, "GBK", LegacyEncoding::Gbk},
    {"TraditionalChinese", {"月亮代表我的心", "鄧麗君"}, "windows-950", LegacyEncoding::Big5},
    // Half-width katakana alone tell nothing in one short text, but three texts of them do.
    {"HalfWidthKatakana", {"ﾂﾅﾐ", "ｻｻﾞﾝｵｰﾙｽﾀｰｽﾞ", "ﾊﾞﾗｯﾄﾞ3"}, "ibm-943_P15A-2003", LegacyEncoding::ShiftJis},
    {"NoTexts", {}, WINDOWS_1252, LegacyEncoding::Ascii},
};

TEST(LegacyTextTest, OneReadingForAllTextsOfAFile)
{
    for (const FileCase& c : FILE_CASES) {
        SCOPED_TRACE(c.name);
        QList<LegacyField> fields;
        for (const char* text : c.texts) {
            fields.append({legacy_bytes(QString::fromUtf8(text), c.code_page), TextEnd::Complete});
            ASSERT_FALSE(fields.back().bytes.isEmpty());
        }
        const LegacyEncoding chosen = choose_legacy_encoding(fields);
        EXPECT_EQ(chosen, c.read_as);
        if (chosen != c.read_as ||
            (chosen == LegacyEncoding::Windows1252 && QByteArray(c.code_page) != WINDOWS_1252))
            continue;
        for (qsizetype i = 0; i < fields.size(); ++i)
            EXPECT_EQ(decode_legacy_text(fields[i], chosen), QString::fromUtf8(c.texts[i]));
    }
}

} // namespace
