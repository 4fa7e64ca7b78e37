#include "engine/text/charset_statistics.h"

#include "engine/text/code_page_reading.h"

#include <unicode/ucsdet.h>

#ifdef Q_OS_WIN
#include "engine/text/icu_data_windows.h"
#endif

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

namespace converter {
namespace {

// ICU judges a multi-byte encoding only once the text holds more than ten double-byte
// characters, and the texts of one song hold fewer. Given the text repeated to this length, it
// judges them all by how many of their characters are among the language's common ones. The
// single-byte code pages are judged on the text as it is: repeated, it would gain letter
// triples across its seams that the text does not hold.
constexpr qsizetype MULTI_BYTE_JUDGED_LENGTH = 200;

struct IcuName {
    const char* name;
    LegacyEncoding encoding;
};

// ICU names a single-byte code page by its ISO form when the text has no byte 0x80-0x9F.
const IcuName ICU_NAMES[] = {
    {"ISO-8859-1", LegacyEncoding::Windows1252},
    {"windows-1252", LegacyEncoding::Windows1252},
    {"ISO-8859-2", LegacyEncoding::Windows1250},
    {"windows-1250", LegacyEncoding::Windows1250},
    {"windows-1251", LegacyEncoding::Windows1251},
    {"Shift_JIS", LegacyEncoding::ShiftJis},
    {"EUC-KR", LegacyEncoding::EucKr},
    {"GB18030", LegacyEncoding::Gbk},
    {"Big5", LegacyEncoding::Big5},
};

std::optional<LegacyEncoding> candidate_named(const char* name)
{
    for (const IcuName& known : ICU_NAMES) {
        if (std::strcmp(known.name, name) == 0)
            return known.encoding;
    }
    return std::nullopt;
}

struct DetectorCloser {
    void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

// Adds ICU's confidences for the text to those of the kind of encoding asked for.
void detect(const QByteArray& text, bool multi_byte, std::map<LegacyEncoding, int>& confidences)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    ucsdet_setText(detector.get(), text.constData(), static_cast<int32_t>(text.size()), &status);
    int32_t count = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
    for (int32_t i = 0; i < count && U_SUCCESS(status); ++i) {
        const std::optional<LegacyEncoding> encoding = candidate_named(ucsdet_getName(matches[i], &status));
        const int confidence = ucsdet_getConfidence(matches[i], &status);
        if (U_SUCCESS(status) && encoding && is_multi_byte(*encoding) == multi_byte)
            confidences[*encoding] = std::max(confidences[*encoding], confidence);
    }
}

} // namespace

std::map<LegacyEncoding, int> charset_confidences(const QByteArray& text)
{
    std::map<LegacyEncoding, int> confidences;
    if (text.isEmpty())
        return confidences;
#ifdef Q_OS_WIN
    load_icu_data();
#endif
    detect(text, false, confidences);
    QByteArray repeated = text;
    while (repeated.size() < MULTI_BYTE_JUDGED_LENGTH)
        repeated += text;
    detect(repeated, true, confidences);
    return confidences;
}

} // namespace converter
