#include "engine/legacy_text.h"

#include <unicode/ucnv.h>

#ifdef Q_OS_WIN
#include "engine/icu_data_windows.h"
#endif

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace converter {
namespace {

// ICU's table for Windows code page 932, which older Japanese taggers wrote (ICU's aliases
// "windows-932", "cp932" and "Shift_JIS" all name it): 0x5C is the backslash, 0x8160 the
// full-width tilde, and the NEC and IBM extensions are included.
constexpr char CODE_PAGE_932[] = "ibm-943_P15A-2003";

unsigned char byte_at(const QByteArray& bytes, qsizetype index)
{
    return static_cast<unsigned char>(bytes[index]);
}

bool is_ascii(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char b) { return static_cast<unsigned char>(b) < 0x80; });
}

// Bytes 0x80-0x9F are C1 control characters in Latin-1; no real Latin-1 title holds one,
// while almost every Shift_JIS text does (kana, full-width forms and the common kanji start so).
bool has_c1_byte(const QByteArray& bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char b) {
        const auto value = static_cast<unsigned char>(b);
        return value >= 0x80 && value <= 0x9f;
    });
}

bool is_lead_byte(unsigned char value)
{
    return (value >= 0x81 && value <= 0x9f) || (value >= 0xe0 && value <= 0xfc);
}

bool is_ascii_letter(unsigned char value)
{
    return (value >= 'A' && value <= 'Z') || (value >= 'a' && value <= 'z');
}

// Where each character starts when the bytes are read as code page 932.
std::vector<qsizetype> character_starts(const QByteArray& bytes)
{
    std::vector<qsizetype> starts;
    for (qsizetype i = 0; i < bytes.size(); i += is_lead_byte(byte_at(bytes, i)) ? 2 : 1)
        starts.push_back(i);
    return starts;
}

// A Windows-1252 quotation mark between two letters ("Don’t", "Rock’n’Roll") also reads as
// a kanji in Shift_JIS; such a text is Western.
bool has_windows_1252_apostrophe(const QByteArray& bytes, const std::vector<qsizetype>& starts)
{
    for (std::size_t n = 1; n < starts.size(); ++n) {
        const qsizetype at = starts[n];
        const qsizetype before = starts[n - 1];
        const unsigned char lead = byte_at(bytes, at);
        if (lead >= 0x91 && lead <= 0x94 && at + 1 < bytes.size() &&
            is_ascii_letter(byte_at(bytes, at + 1)) && at - before == 1 &&
            is_ascii_letter(byte_at(bytes, before)))
            return true;
    }
    return false;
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

bool is_japanese(QChar c)
{
    switch (c.script()) {
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Han:
        return true;
    default:
        // Full-width Latin letters, digits and signs.
        return c.unicode() >= 0xff01 && c.unicode() <= 0xffef;
    }
}

std::optional<QString> shift_jis_reading(const QByteArray& bytes, TextEnd end)
{
    if (!has_c1_byte(bytes))
        return std::nullopt;
    const std::vector<qsizetype> starts = character_starts(bytes);
    QByteArray whole = bytes;
    // A full fixed-width field may have been cut through its last character.
    if (end == TextEnd::MayBeCut && starts.back() + 2 > bytes.size() &&
        is_lead_byte(byte_at(bytes, starts.back())))
        whole.chop(1);
    if (has_windows_1252_apostrophe(bytes, starts))
        return std::nullopt;
    const std::optional<QString> text = decode_code_page_932(whole);
    if (!text || !std::all_of(text->begin(), text->end(), is_printable) ||
        std::none_of(text->begin(), text->end(), is_japanese))
        return std::nullopt;
    return text;
}

} // namespace

LegacyText read_legacy_text(const QByteArray& bytes, TextEnd end)
{
    if (is_ascii(bytes))
        return {QString::fromLatin1(bytes), LegacyEncoding::Ascii};
    if (std::optional<QString> text = shift_jis_reading(bytes, end))
        return {std::move(*text), LegacyEncoding::ShiftJis};
    return {QString::fromLatin1(bytes), LegacyEncoding::Latin1};
}

} // namespace converter
