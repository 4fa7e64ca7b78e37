#include "engine/text/legacy_text.h"

#include "engine/text/charset_statistics.h"
#include "engine/text/code_page_reading.h"
#include "engine/text/reading_plausibility.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace converter {
namespace {

// The code pages that a file's texts may be in, in the order that breaks ties.
constexpr LegacyEncoding CODE_PAGES[] = {
    LegacyEncoding::Windows1252, LegacyEncoding::Windows1250, LegacyEncoding::Windows1251,
    LegacyEncoding::ShiftJis,    LegacyEncoding::EucKr,       LegacyEncoding::Gbk,
    LegacyEncoding::Big5,
};

bool is_ascii(const QByteArray& bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char b) { return static_cast<unsigned char>(b) < 0x80; });
}

// Every text in the encoding, or nothing when one of them is no text in it.
std::optional<QStringList> read_all(const QList<LegacyField>& fields, LegacyEncoding encoding)
{
    QStringList texts;
    for (const LegacyField& field : fields) {
        std::optional<QString> text = strict_reading(field.bytes, encoding, field.end);
        if (!text)
            return std::nullopt;
        texts.append(std::move(*text));
    }
    return texts;
}

struct Candidate {
    LegacyEncoding encoding;
    QStringList texts;
    ReadingSigns signs;
    int confidence = 0;
};

// ICU gives every multi-byte encoding that reads the bytes at least 10; only a higher
// confidence means that some of the characters are common ones.
constexpr int MULTI_BYTE_FLOOR = 10;

// Japanese beyond doubt by the hand-written signs, where ICU sees too few characters.
constexpr int PLAIN_JAPANESE = 100;

int evidence(const Candidate& candidate)
{
    if (candidate.signs.plainly_japanese)
        return PLAIN_JAPANESE;
    if (is_multi_byte(candidate.encoding))
        return candidate.confidence > MULTI_BYTE_FLOOR && candidate.signs.character_pair
                   ? candidate.confidence
                   : 0;
    return candidate.confidence;
}

std::vector<Candidate>::iterator find(std::vector<Candidate>& candidates, LegacyEncoding encoding)
{
    return std::find_if(candidates.begin(), candidates.end(),
                        [encoding](const Candidate& candidate) { return candidate.encoding == encoding; });
}

// Windows-1250 and -1252 share most letters; where their readings differ, Windows-1252 stays
// unless its reading shows the signs of Central European text or ICU prefers 1250.
void settle_western_against_central_european(std::vector<Candidate>& candidates)
{
    const auto western = find(candidates, LegacyEncoding::Windows1252);
    const auto central = find(candidates, LegacyEncoding::Windows1250);
    if (western == candidates.end() || central == candidates.end())
        return;
    const bool central_wins = western->texts != central->texts &&
                              (western->signs.central_european || central->confidence > western->confidence);
    candidates.erase(central_wins ? western : central);
}

constexpr qsizetype FEWEST_JUDGED = 4;

qsizetype foreign_characters(const QStringList& texts)
{
    qsizetype count = 0;
    for (const QString& text : texts)
        count += std::count_if(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; });
    return count;
}

} // namespace

LegacyEncoding choose_legacy_encoding(const QList<LegacyField>& fields)
{
    QList<LegacyField> non_ascii;
    std::copy_if(fields.begin(), fields.end(), std::back_inserter(non_ascii),
                 [](const LegacyField& field) { return !is_ascii(field.bytes); });
    if (non_ascii.isEmpty())
        return LegacyEncoding::Ascii;
    // A full field's last byte cut from its character is no multi-byte sequence.
    const std::optional<QStringList> utf8 = read_all(non_ascii, LegacyEncoding::Utf8);
    if (utf8 && std::any_of(utf8->begin(), utf8->end(), [](const QString& text) {
            return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; });
        }))
        return LegacyEncoding::Utf8;

    QByteArray all_bytes;
    for (const LegacyField& field : fields)
        all_bytes += field.bytes + '\n';
    const std::map<LegacyEncoding, int> confidences = charset_confidences(all_bytes);

    std::vector<Candidate> candidates;
    for (const LegacyEncoding encoding : CODE_PAGES) {
        const std::optional<QStringList> texts = read_all(non_ascii, encoding);
        if (!texts)
            continue;
        const auto confidence = confidences.find(encoding);
        const Candidate candidate{encoding, *texts, reading_signs(non_ascii, *texts, encoding),
                                  confidence == confidences.end() ? 0 : confidence->second};
        if (!candidate.signs.misread)
            candidates.push_back(candidate);
    }
    settle_western_against_central_european(candidates);
    if (candidates.empty())
        return LegacyEncoding::Windows1252;
    const auto best =
        std::max_element(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return evidence(a) < evidence(b); });
    // Without evidence for it, a reading wins only when the others showed themselves misread
    // on enough text: a character or two ("\x81 ") tell nothing.
    if (evidence(*best) == 0 && foreign_characters(best->texts) < FEWEST_JUDGED)
        return LegacyEncoding::Windows1252;
    return best->encoding;
}

QString decode_legacy_text(const LegacyField& field, LegacyEncoding encoding)
{
    if (is_ascii(field.bytes))
        return QString::fromLatin1(field.bytes);
    if (encoding != LegacyEncoding::Ascii) {
        if (std::optional<QString> text = strict_reading(field.bytes, encoding, field.end))
            return std::move(*text);
    }
    return windows_1252_reading(field.bytes);
}

LegacyText read_legacy_text(const QByteArray& bytes, TextEnd end)
{
    const LegacyField field{bytes, end};
    const LegacyEncoding encoding = choose_legacy_encoding({field});
    return {decode_legacy_text(field, encoding), encoding};
}

} // namespace converter
