#include "engine/text/legacy_text.h"

#include <unicode/ucnv.h>

#ifdef Q_OS_WIN
#include "engine/text/icu_data_windows.h"
#endif

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace converter {
namespace {

// ICU's table for Windows code page 932, which older Japanese taggers wrote (ICU's aliases
// "windows-932", "cp932" and "Shift_JIS" all name it): 0x5C is the backslash, 0x8160 the
// full-width tilde, and the NEC and IBM extensions are included.
constexpr char CODE_PAGE_932[] = "ibm-943_P15A-2003";

// Windows-1252 for 0x80-0x9F; the five unassigned bytes keep their Latin-1 code points.
constexpr std::array<char16_t, 32> WINDOWS_1252_HIGH_CONTROLS = {
    u'\u20ac', u'\u0081', u'\u201a', u'\u0192', u'\u201e', u'\u2026', u'\u2020', u'\u2021',
    u'\u02c6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008d', u'\u017d', u'\u008f',
    u'\u0090', u'\u2018', u'\u2019', u'\u201c', u'\u201d', u'\u2022', u'\u2013', u'\u2014',
    u'\u02dc', u'\u2122', u'\u0161', u'\u203a', u'\u0153', u'\u009d', u'\u017e', u'\u0178',
};

unsigned char byte_at(const QByteArray& bytes, qsizetype index)
{
    return static_cast<unsigned char>(bytes[index]);
}

bool is_ascii(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char b) { return static_cast<unsigned char>(b) < 0x80; });
}

bool is_c1_byte(unsigned char value)
{
    return value >= 0x80 && value <= 0x9f;
}

// Where Windows-1252 keeps its typographic marks and Shift_JIS its kana and common kanji.
bool has_c1_byte(const QByteArray& bytes)
{
    return std::any_of(bytes.begin(), bytes.end(),
                       [](char b) { return is_c1_byte(static_cast<unsigned char>(b)); });
}

// Bytes that no Windows-1252 text holds; in code page 932 they begin punctuation and kanji.
bool has_unassigned_windows_1252_byte(const QByteArray& bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char b) {
        const auto value = static_cast<unsigned char>(b);
        return value == 0x81 || value == 0x8d || value == 0x8f || value == 0x90 || value == 0x9d;
    });
}

bool is_lead_byte(unsigned char value)
{
    return (value >= 0x81 && value <= 0x9f) || (value >= 0xe0 && value <= 0xfc);
}

QString windows_1252(const QByteArray& bytes)
{
    QString text = QString::fromLatin1(bytes);
    for (QChar& c : text) {
        if (c.unicode() >= 0x80 && c.unicode() <= 0x9f)
            c = QChar(WINDOWS_1252_HIGH_CONTROLS[c.unicode() - 0x80]);
    }
    return text;
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Strict decoding: nothing when any byte sequence is not code page 932.
std::optional<QString> decode_code_page_932(const QByteArray& bytes)
{
#ifdef Q_OS_WIN
    load_icu_data();
#endif
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(CODE_PAGE_932, &status));
    if (U_FAILURE(status))
        return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // Every character of code page 932 is one UTF-16 unit, so the text is never longer than
    // the bytes; the extra unit leaves room for ICU's terminating zero.
    QString text(bytes.size() + 1, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()),
                                         static_cast<int32_t>(text.size()), bytes.constData(),
                                         static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    text.truncate(length);
    return text;
}

// The bytes without a last character that a full fixed-width field cut in half.
QByteArray without_cut_character(const QByteArray& bytes, TextEnd end)
{
    if (end != TextEnd::MayBeCut || bytes.isEmpty())
        return bytes;
    qsizetype last = 0;
    for (qsizetype i = 0; i < bytes.size(); i += is_lead_byte(byte_at(bytes, i)) ? 2 : 1)
        last = i;
    if (is_lead_byte(byte_at(bytes, last)) && last + 2 > bytes.size())
        return bytes.left(last);
    return bytes;
}

bool is_printable(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Other_Surrogate:
        return false;
    default:
        return true;
    }
}

// Hiragana and full-width katakana, with the long vowel mark and the middle dot. Half-width
// katakana are single bytes that are letters in Windows-1252 too, so they prove nothing.
bool is_kana(QChar c)
{
    return c.unicode() >= 0x3041 && c.unicode() <= 0x30ff;
}

// Kana, kanji, Japanese punctuation (the ideographic space among them) and full-width forms.
bool is_japanese(QChar c)
{
    const char16_t code = c.unicode();
    return is_kana(c) || c.script() == QChar::Script_Han || (code >= 0x3000 && code <= 0x303f) ||
           (code >= 0xff01 && code <= 0xff60) || (code >= 0xffe0 && code <= 0xffe6);
}

bool is_ascii_letter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

struct JapaneseRun {
    qsizetype start = 0;
    qsizetype length = 0;
    bool has_kana = false;
};

std::vector<JapaneseRun> japanese_runs(const QString& text)
{
    std::vector<JapaneseRun> runs;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!is_japanese(text.at(i)))
            continue;
        JapaneseRun run{i, 0, false};
        for (; i < text.size() && is_japanese(text.at(i)); ++i) {
            ++run.length;
            run.has_kana = run.has_kana || is_kana(text.at(i));
        }
        runs.push_back(run);
    }
    return runs;
}

// Kanji between Latin letters come from Western bytes: "C忖r" is "Cœur", "I裕he" is "I—The".
// Japanese text puts kana there ("DJみそしるとMCごはん") or a blank.
bool has_kanji_glued_between_latin_letters(const QString& text, const std::vector<JapaneseRun>& runs)
{
    return std::any_of(runs.begin(), runs.end(), [&](const JapaneseRun& run) {
        const qsizetype end = run.start + run.length;
        return !run.has_kana && run.start > 0 && end < text.size() &&
               is_ascii_letter(text.at(run.start - 1)) && is_ascii_letter(text.at(end));
    });
}

struct ShiftJisReading {
    QString text;
    bool plainly_japanese = false;
};

// The code page 932 reading of one field, when it is printable text without kanji glued
// between Latin letters.
std::optional<ShiftJisReading> shift_jis_reading(const LegacyField& field)
{
    std::optional<QString> text = decode_code_page_932(without_cut_character(field.bytes, field.end));
    if (!text || !std::all_of(text->begin(), text->end(), is_printable))
        return std::nullopt;
    const std::vector<JapaneseRun> runs = japanese_runs(*text);
    if (has_kanji_glued_between_latin_letters(*text, runs))
        return std::nullopt;
    const bool kana_or_pair = std::any_of(
        runs.begin(), runs.end(), [](const JapaneseRun& run) { return run.has_kana || run.length >= 2; });
    // "愛" alone is "ˆ¤" in Windows-1252, which no Western title is.
    const bool only_japanese =
        !runs.empty() && has_c1_byte(field.bytes) &&
        std::all_of(text->begin(), text->end(), [](QChar c) { return is_japanese(c) || c.isSpace(); });
    return ShiftJisReading{std::move(*text),
                           kana_or_pair || only_japanese || has_unassigned_windows_1252_byte(field.bytes)};
}

} // namespace

LegacyEncoding choose_legacy_encoding(const QList<LegacyField>& fields)
{
    bool any_non_ascii = false;
    bool any_c1 = false;
    bool plainly_japanese = false;
    for (const LegacyField& field : fields) {
        if (is_ascii(field.bytes))
            continue;
        any_non_ascii = true;
        const std::optional<ShiftJisReading> reading = shift_jis_reading(field);
        if (!reading)
            return LegacyEncoding::Windows1252;
        any_c1 = any_c1 || has_c1_byte(field.bytes);
        plainly_japanese = plainly_japanese || reading->plainly_japanese;
    }
    if (!any_non_ascii)
        return LegacyEncoding::Ascii;
    return any_c1 && plainly_japanese ? LegacyEncoding::ShiftJis : LegacyEncoding::Windows1252;
}

QString decode_legacy_text(const LegacyField& field, LegacyEncoding encoding)
{
    if (is_ascii(field.bytes))
        return QString::fromLatin1(field.bytes);
    if (encoding == LegacyEncoding::ShiftJis) {
        if (std::optional<QString> text = decode_code_page_932(without_cut_character(field.bytes, field.end)))
            return std::move(*text);
    }
    return windows_1252(field.bytes);
}

LegacyText read_legacy_text(const QByteArray& bytes, TextEnd end)
{
    const LegacyField field{bytes, end};
    const LegacyEncoding encoding = choose_legacy_encoding({field});
    return {decode_legacy_text(field, encoding), encoding};
}

} // namespace converter
