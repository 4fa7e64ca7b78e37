#include "engine/text/japanese_evidence.h"

#include <algorithm>
#include <vector>

namespace converter {
namespace {

bool is_c1_byte(char b)
{
    const auto value = static_cast<unsigned char>(b);
    return value >= 0x80 && value <= 0x9f;
}

// Bytes that no Windows-1252 text holds; in code page 932 they begin punctuation and kanji.
bool is_unassigned_in_windows_1252(char b)
{
    const auto value = static_cast<unsigned char>(b);
    return value == 0x81 || value == 0x8d || value == 0x8f || value == 0x90 || value == 0x9d;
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
    bool has_kanji = false;
};

std::vector<JapaneseRun> japanese_runs(const QString& text)
{
    std::vector<JapaneseRun> runs;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!is_japanese(text.at(i)))
            continue;
        JapaneseRun run{i, 0, false, false};
        for (; i < text.size() && is_japanese(text.at(i)); ++i) {
            ++run.length;
            run.has_kana = run.has_kana || is_kana(text.at(i));
            run.has_kanji = run.has_kanji || text.at(i).script() == QChar::Script_Han;
        }
        runs.push_back(run);
    }
    return runs;
}

bool reads_plainly_japanese(const LegacyField& field, const QString& text)
{
    if (std::any_of(field.bytes.begin(), field.bytes.end(), is_unassigned_in_windows_1252))
        return true;
    const std::vector<JapaneseRun> runs = japanese_runs(text);
    const bool kana_or_pair = std::any_of(
        runs.begin(), runs.end(), [](const JapaneseRun& run) { return run.has_kana || run.length >= 2; });
    // "愛" alone is "ˆ¤" in Windows-1252, which no Western title is.
    const bool only_japanese =
        !runs.empty() && std::any_of(field.bytes.begin(), field.bytes.end(), is_c1_byte) &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return is_japanese(c) || c.isSpace(); });
    return kana_or_pair || only_japanese;
}

} // namespace

bool plainly_japanese(const QList<LegacyField>& fields, const QStringList& texts)
{
    const bool any_c1 = std::any_of(fields.begin(), fields.end(), [](const LegacyField& field) {
        return std::any_of(field.bytes.begin(), field.bytes.end(), is_c1_byte);
    });
    if (!any_c1)
        return false;
    for (qsizetype i = 0; i < fields.size() && i < texts.size(); ++i) {
        if (reads_plainly_japanese(fields[i], texts[i]))
            return true;
    }
    return false;
}

bool japanese_glued_to_latin_letters(const QString& text)
{
    const std::vector<JapaneseRun> runs = japanese_runs(text);
    return std::any_of(runs.begin(), runs.end(), [&](const JapaneseRun& run) {
        const qsizetype end = run.start + run.length;
        if (run.has_kana || end >= text.size() || !is_ascii_letter(text.at(end)))
            return false;
        const bool after_letter = run.start > 0 && is_ascii_letter(text.at(run.start - 1));
        // "３rd" is Japanese; a kanji before a small letter is not.
        return after_letter || (run.has_kanji && text.at(end).isLower());
    });
}

} // namespace converter
