// An album's order from what its songs bring: TRCK and TPOS texts as taggers write them, and file
// names as a folder lists them (any bytes a file system allows), one per line.

#include "engine/planning/album_order.h"
#include "engine/songs/track_numbers.h"
#include "tests/fuzz/fuzz_support.h"

#include <QFile>
#include <QSet>
#include <QStringList>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::start_qt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<converter::AlbumEntry> entries;
    const QList<QByteArray> lines = fuzzing::input_bytes(data, size).split('\n').mid(0, 64);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString text = QString::fromUtf8(lines[i]);
        const std::optional<int> number = converter::parse_position_number(text);
        if (number && (*number < 0 || *number > 999999))
            __builtin_trap();
        // Every line is a file name; its own text and its neighbour's are its track and disc.
        const QString name = QFile::decodeName(lines[i]);
        const std::optional<int> disc =
            converter::parse_position_number(QString::fromUtf8(lines[(i + 1) % lines.size()]));
        entries.push_back({QStringLiteral("/music/") + name, {disc, number}});
        if (converter::natural_name_less(name, name))
            __builtin_trap();
        if (i > 0) {
            const QString previous = QFile::decodeName(lines[i - 1]);
            if (converter::natural_name_less(name, previous) && converter::natural_name_less(previous, name))
                __builtin_trap();
        }
    }
    QStringList before;
    for (const converter::AlbumEntry& entry : entries)
        before.append(entry.mp3_file);
    const std::vector<converter::AlbumEntry> ordered = converter::album_order(std::move(entries));
    // The same songs, each once.
    QStringList after;
    for (const converter::AlbumEntry& entry : ordered)
        after.append(entry.mp3_file);
    before.sort();
    after.sort();
    if (before != after)
        __builtin_trap();
    return 0;
}
