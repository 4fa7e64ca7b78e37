/*
 * Pins the rules by which file names are split, compared, sorted and trimmed. The tests call free
 * functions on fixed strings and touch no files. Ordering rests on case folding, and the sort
 * applies it to the file name within each path.
 */
#include "engine/file_names.h"

#include <gtest/gtest.h>

using namespace converter;

// A dot at either end of the name starts no extension. In "..jpg" the last dot is at index 1, so
// the base is "." and the extension is ".jpg".
TEST(FileNames, SplitsAtTheLastDotUnlessFirstOrLast)
{
    struct Case {
        const char* name;
        const char* base;
        const char* extension;
    };
    const Case cases[] = {
        {"Track.mp3", "Track", ".mp3"}, {"Track.mp3.jpg", "Track.mp3", ".jpg"},
        {".hidden", ".hidden", ""},     {"trailing.", "trailing.", ""},
        {"noext", "noext", ""},         {"a.b.C", "a.b", ".C"},
        {"..jpg", ".", ".jpg"},         {"曲名.JPEG", "曲名", ".JPEG"},
    };
    for (const Case& c : cases) {
        const NameParts parts = split_file_name(QString::fromUtf8(c.name));
        EXPECT_EQ(parts.base, QString::fromUtf8(c.base)) << c.name;
        EXPECT_EQ(parts.extension, QString::fromUtf8(c.extension)) << c.name;
    }
    EXPECT_EQ(lower_extension(QStringLiteral("X.JpEg")), QStringLiteral(".jpeg"));
}

// Full folding may change a string's length: the sharp s becomes "ss". Both small forms of sigma
// fold to the same letter.
TEST(FileNames, FullCaseFoldingAndCodePointOrder)
{
    EXPECT_EQ(fold_case(QStringLiteral("Straße")), fold_case(QStringLiteral("STRASSE")));
    EXPECT_EQ(fold_case(QStringLiteral("ΣΑΣ")), fold_case(QStringLiteral("σας")));
    EXPECT_TRUE(folded_name_less(QStringLiteral("apple"), QStringLiteral("Banana")));
    EXPECT_FALSE(folded_name_less(QStringLiteral("B"), QStringLiteral("a")));
    // U+FF5E (fullwidth tilde) sorts before U+1F600 by code point, though not by UTF-16 unit.
    EXPECT_TRUE(folded_name_less(QString::fromUtf8("\xEF\xBD\x9E"), QString::fromUtf8("\xF0\x9F\x98\x80")));

    QStringList paths{QStringLiteral("/d/b.mp3"), QStringLiteral("/d/A.mp3"), QStringLiteral("/d/a.mp3"),
                      QStringLiteral("/d/C.mp3")};
    sort_by_folded_file_name(paths);
    // Equal folded names keep their listing order.
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/d/A.mp3"), QStringLiteral("/d/a.mp3"),
                                  QStringLiteral("/d/b.mp3"), QStringLiteral("/d/C.mp3")}));
}

TEST(FileNames, WhiteSpaceClassesAndTrim)
{
    for (char32_t c : {U' ', U'\t', U'\n', U'\r', U'\x0b', U'\x0c', U'\x1c', U'\x85', U'\u00a0', U'\u2028',
                       U'\u2029', U'\u3000', U'\u2003'})
        EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
    // U+200B has no width but does not count as white space, and neither does the null character.
    for (char32_t c : {U'a', U'\u200b', U'\u3042', U'\0'})
        EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);

    EXPECT_EQ(trim_white_space(QString::fromUtf8("\u3000 タイトル\t\n")), QString::fromUtf8("タイトル"));
    EXPECT_EQ(trim_white_space(QStringLiteral(" a b ")), QStringLiteral("a b"));
    // Nothing but white space trims to an empty string; QString's == treats empty and null alike.
    EXPECT_EQ(trim_white_space(QStringLiteral(" \t ")), QString());
}
