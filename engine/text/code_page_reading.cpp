#include "engine/text/code_page_reading.h"

#include <unicode/ucnv.h>

#ifdef Q_OS_WIN
#include "engine/text/icu_data_windows.h"
#endif

#include <algorithm>
#include <memory>

namespace converter {
namespace {

// ICU's tables by their own names, so that no alias can point elsewhere.
const char* converter_name(LegacyEncoding encoding)
{
    switch (encoding) {
    case LegacyEncoding::Ascii:
    case LegacyEncoding::Windows1252:
        // Maps the five unassigned bytes to their Latin-1 code points (C1 controls).
        return "ibm-5348_P100-1997";
    case LegacyEncoding::Utf8:
        return "UTF-8";
    case LegacyEncoding::Windows1250:
        return "ibm-5346_P100-1998";
    case LegacyEncoding::Windows1251:
        return "ibm-5347_P100-1998";
    case LegacyEncoding::ShiftJis:
        // Windows code page 932: 0x5C is the backslash, 0x8160 the full-width tilde, the NEC
        // and IBM extensions and the half-width katakana are included.
        return "ibm-943_P15A-2003";
    case LegacyEncoding::EucKr:
        // Windows code page 949, EUC-KR with the Hangul syllables that EUC-KR lacks.
        return "windows-949-2000";
    case LegacyEncoding::Gbk:
        // A superset of GBK (Windows code page 936) and GB2312.
        return "gb18030";
    case LegacyEncoding::Big5:
        // Windows code page 950.
        return "windows-950-2000";
    }
    return "ibm-5348_P100-1997";
}

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// The bytes' characters, or nothing when a byte sequence is not one; `cut` tells that the
// bytes ended in the middle of a character.
std::optional<QString> decode(const QByteArray& bytes, LegacyEncoding encoding, bool* cut = nullptr)
{
#ifdef Q_OS_WIN
    load_icu_data();
#endif
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterCloser> converter(
        ucnv_open(converter_name(encoding), &status));
    if (U_FAILURE(status))
        return std::nullopt;
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // No character of these encodings takes more UTF-16 units than bytes; the extra unit
    // leaves room for ICU's terminating zero.
    QString text(bytes.size() + 1, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter.get(), reinterpret_cast<UChar*>(text.data()),
                                         static_cast<int32_t>(text.size()), bytes.constData(),
                                         static_cast<int32_t>(bytes.size()), &status);
    if (cut)
        *cut = status == U_TRUNCATED_CHAR_FOUND;
    if (U_FAILURE(status))
        return std::nullopt;
    text.truncate(length);
    return text;
}

bool is_shown(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
        return c.isSpace();
    case QChar::Other_Format:
        return c == QChar(0x00ad); // the soft hyphen of the single-byte code pages
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Other_Surrogate:
        return false;
    default:
        return true;
    }
}

// The longest character of the multi-byte encodings (GB18030) has four bytes.
constexpr qsizetype LONGEST_CHARACTER = 4;

} // namespace

std::optional<QString> strict_reading(const QByteArray& bytes, LegacyEncoding encoding, TextEnd end)
{
    bool cut = false;
    std::optional<QString> text = decode(bytes, encoding, &cut);
    if (!text && cut && end == TextEnd::MayBeCut) {
        for (qsizetype drop = 1; drop < LONGEST_CHARACTER && drop < bytes.size() && !text; ++drop)
            text = decode(bytes.left(bytes.size() - drop), encoding);
    }
    if (!text || !std::all_of(text->begin(), text->end(), is_shown))
        return std::nullopt;
    return text;
}

bool is_multi_byte(LegacyEncoding encoding)
{
    return encoding == LegacyEncoding::ShiftJis || encoding == LegacyEncoding::EucKr ||
           encoding == LegacyEncoding::Gbk || encoding == LegacyEncoding::Big5;
}

QString windows_1252_reading(const QByteArray& bytes)
{
    // The table assigns every byte, so the reading cannot fail while ICU has its data.
    return decode(bytes, LegacyEncoding::Windows1252).value_or(QString::fromLatin1(bytes));
}

} // namespace converter
