#include "engine/text/reading_plausibility.h"

#include "engine/text/japanese_evidence.h"

#include <unicode/ucnv.h>

#ifdef Q_OS_WIN
#include "engine/text/icu_data_windows.h"
#endif

#include <algorithm>
#include <memory>

namespace converter {
namespace {

bool is_ascii_letter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool is_cyrillic(QChar c)
{
    return c.script() == QChar::Script_Cyrillic;
}

bool is_hangul(QChar c)
{
    return c.script() == QChar::Script_Hangul;
}

bool is_han(QChar c)
{
    return c.script() == QChar::Script_Han;
}

// Kanji, hanzi, hanja and Hangul: the characters that a multi-byte reading makes of two bytes.
bool is_ideographic(QChar c)
{
    return is_han(c) || is_hangul(c);
}

using Words = QList<QStringView>;

// Runs of letters.
Words words_of(const QString& text)
{
    Words words;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text.at(i).isLetter())
            continue;
        const qsizetype start = i;
        while (i < text.size() && text.at(i).isLetter())
            ++i;
        words.append(QStringView(text).mid(start, i - start));
    }
    return words;
}

// Cyrillic and multi-byte text read as Windows-1252 or -1250 is nearly all accented letters
// and symbols ("Âàõòåðàì"); Western and Central European text has more plain letters.
bool misread_as_latin(const QStringList& texts)
{
    constexpr qsizetype FEWEST_JUDGED = 4;
    qsizetype plain = 0;
    qsizetype foreign = 0;
    for (const QString& text : texts) {
        for (const QChar c : text) {
            if (c.unicode() >= 0x80 && !c.isSpace())
                ++foreign;
            else if (c.isLetterOrNumber())
                ++plain;
        }
    }
    return foreign >= FEWEST_JUDGED && foreign > plain;
}

// Western letters read as Cyrillic mix the two alphabets in one word ("Beyoncй"); multi-byte
// text read so mixes capitals and small letters ("ВёБј") or glues symbols to letters ("НЇ»°").
bool misread_as_cyrillic(const QString& text)
{
    for (const QStringView word : words_of(text)) {
        const bool cyrillic = std::any_of(word.begin(), word.end(), is_cyrillic);
        if (cyrillic && std::any_of(word.begin(), word.end(), is_ascii_letter))
            return true;
        for (qsizetype i = 1; i < word.size(); ++i) {
            if (word[i - 1].isLower() && word[i].isUpper())
                return true;
        }
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Symbols of the code page's upper half other than quotation marks and the numero sign.
        const bool symbol = c.unicode() >= 0xa0 && c.unicode() <= 0xbf && c != u'«' && c != u'»' &&
                            !c.isLetter() && !c.isSpace();
        const bool glued =
            (i > 0 && text.at(i - 1).isLetter()) || (i + 1 < text.size() && text.at(i + 1).isLetter());
        if (symbol && glued)
            return true;
    }
    return false;
}

// Half-width katakana with their small forms and marks ("ｦ"-"ﾟ").
bool is_half_width_kana(QChar c)
{
    return c.unicode() >= 0xff66 && c.unicode() <= 0xff9f;
}

// Marks that only follow a kana: the small kana, the long vowel mark and the voicing marks
// (half-width "ｧ"-"ｯ", "ｰ", "ﾞ", "ﾟ").
bool is_kana_follower(QChar c)
{
    return (c.unicode() >= 0xff67 && c.unicode() <= 0xff70) || c.unicode() == 0xff9e || c.unicode() == 0xff9f;
}

// Chinese bytes read as Shift_JIS turn into half-width katakana among Latin letters and symbols,
// with small kana and voicing marks after no kana at all ("ｩPｪN", "ｽ_ｭｻ"), and kanji alone
// between half-width katakana ("ｷ酥ﾆ"), which Japanese writes in full-width katakana.
bool misread_half_width_kana(const QString& text)
{
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        if (is_han(text.at(i)) && is_half_width_kana(text.at(i - 1)) && is_half_width_kana(text.at(i + 1)))
            return true;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!is_kana_follower(text.at(i)))
            continue;
        const QChar before = i > 0 ? text.at(i - 1) : QChar();
        const bool after_kana = is_half_width_kana(before) || before.script() == QChar::Script_Katakana ||
                                before.script() == QChar::Script_Hiragana;
        if (!after_kana)
            return true;
    }
    return false;
}

bool is_wide(QChar c)
{
    return is_ideographic(c) || c.script() == QChar::Script_Hiragana ||
           c.script() == QChar::Script_Katakana || (c.unicode() >= 0xff01 && c.unicode() <= 0xff60);
}

bool has_wide_pair(const QString& text)
{
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (is_wide(text.at(i - 1)) && is_wide(text.at(i)))
            return true;
    }
    return false;
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Chinese text read as Korean gives mostly syllables outside EUC-KR's 2,350 (KS X 1001), which
// Korean text mostly keeps to: code page 949 adds the other 8,822 in the bytes where Big5 keeps
// its hanzi ("깻팫팫" is "甜蜜蜜").
bool mostly_rare_syllables(const QStringList& texts)
{
#ifdef Q_OS_WIN
    load_icu_data();
#endif
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterCloser> euc_kr(
        ucnv_open("ibm-970_P110_P110-2006_U2", &status));
    ucnv_setFromUCallBack(euc_kr.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status))
        return false;
    qsizetype syllables = 0;
    qsizetype rare = 0;
    for (const QString& text : texts) {
        for (const QChar c : text) {
            if (c.unicode() < 0xac00 || c.unicode() > 0xd7a3)
                continue;
            ++syllables;
            char bytes[4];
            const UChar syllable = c.unicode();
            UErrorCode converted = U_ZERO_ERROR;
            ucnv_fromUChars(euc_kr.get(), bytes, sizeof bytes, &syllable, 1, &converted);
            if (U_FAILURE(converted))
                ++rare;
        }
    }
    return rare * 2 > syllables;
}

// Korean writes hanja as words of their own; Chinese bytes read as Korean glue hanja to Hangul.
bool hanja_glued_to_hangul(const QString& text)
{
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar a = text.at(i - 1);
        const QChar b = text.at(i);
        if ((is_han(a) && is_hangul(b)) || (is_hangul(a) && is_han(b)))
            return true;
    }
    return false;
}

// Windows-1252 symbols where Windows-1250 has Polish, Slovak and Romanian letters (ł ą ż ľ ş ...).
bool is_central_european_letter_as_symbol(QChar c)
{
    return QStringView(u"£¥ª¯³¹º¼¾¿").contains(c);
}

bool is_acute_vowel(QChar c)
{
    return QStringView(u"áéíóúýÁÉÍÓÚÝ").contains(c);
}

bool central_european_signs(const QStringList& texts)
{
    for (const QString& text : texts) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const bool letter_before = i > 0 && text.at(i - 1).isLetter();
            const bool letter_after = i + 1 < text.size() && text.at(i + 1).isLetter();
            if (is_central_european_letter_as_symbol(c)) {
                // "¿Qué?" and "Nº 5" are Spanish and Portuguese.
                const bool opening_question = c == u'¿' && !letter_before;
                const bool ordinal = (c == u'ª' || c == u'º') && !letter_after;
                if ((letter_before || letter_after) && !opening_question && !ordinal)
                    return true;
            }
            // Icelandic and Faroese never begin a word with ð; Croatian and Serbian begin many with đ.
            if ((c == u'Ð' || c == u'ð') && !letter_before && letter_after)
                return true;
            if (QStringView(u"ŠšŽž").contains(c))
                return true;
            // Italian and French put ì and ù last in a word; Czech ě and ů stand anywhere ("dùm").
            if ((c == u'ì' || c == u'ù') && letter_before && letter_after)
                return true;
            // Danish and Norwegian ø never meets an acute vowel; Czech ř often does ("Jiøí", "Dvoøák").
            if (c == u'ø' && ((letter_before && is_acute_vowel(text.at(i - 1))) ||
                              (letter_after && is_acute_vowel(text.at(i + 1)))))
                return true;
        }
    }
    return false;
}

} // namespace

ReadingSigns reading_signs(const QList<LegacyField>& fields, const QStringList& texts,
                           LegacyEncoding encoding)
{
    ReadingSigns signs;
    switch (encoding) {
    case LegacyEncoding::Windows1252:
        signs.misread = misread_as_latin(texts);
        signs.central_european = central_european_signs(texts);
        break;
    case LegacyEncoding::Windows1250:
        signs.misread = misread_as_latin(texts);
        break;
    case LegacyEncoding::Windows1251:
        signs.misread = std::any_of(texts.begin(), texts.end(), misread_as_cyrillic);
        break;
    case LegacyEncoding::EucKr:
        signs.misread =
            mostly_rare_syllables(texts) || std::any_of(texts.begin(), texts.end(), hanja_glued_to_hangul);
        break;
    case LegacyEncoding::ShiftJis:
        signs.misread = std::any_of(texts.begin(), texts.end(), [](const QString& text) {
            return japanese_glued_to_latin_letters(text) || misread_half_width_kana(text);
        });
        signs.plainly_japanese = plainly_japanese(fields, texts);
        break;
    case LegacyEncoding::Gbk:
    case LegacyEncoding::Big5:
    case LegacyEncoding::Ascii:
    case LegacyEncoding::Utf8:
        break;
    }
    signs.character_pair = std::any_of(texts.begin(), texts.end(), has_wide_pair);
    return signs;
}

} // namespace converter
