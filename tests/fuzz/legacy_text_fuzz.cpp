// Tag texts that a tag marks as Latin-1: the decision for a whole file and each text read by it.
// The input is up to six texts separated by zero bytes, as a song's ID3v2 and ID3v1 fields.

#include "engine/text/legacy_text.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::start_qt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzzing::input_bytes(data, size);
    QList<converter::LegacyField> fields;
    for (const QByteArray& text : bytes.split('\0').mid(0, 6)) {
        // A text of exactly 30 bytes stands for a full ID3v1 field, cut where it may.
        fields.append({text, text.size() == 30 ? converter::TextEnd::MayBeCut : converter::TextEnd::Complete});
    }
    const converter::LegacyEncoding encoding = converter::choose_legacy_encoding(fields);
    for (const converter::LegacyField& field : fields) {
        const QString text = converter::decode_legacy_text(field, encoding);
        if (field.bytes.isEmpty() != text.isEmpty())
            __builtin_trap();
    }
    converter::read_legacy_text(bytes);
    return 0;
}
