// The cover discovery's name rules on file names as a folder lists them (any bytes a file system
// allows, line by line): extension and base name, case folding, white space, ordering, and the
// look-up of a song's own picture and the folder's common one.

#include "engine/file_names.h"
#include "engine/planning/folder_listing.h"
#include "tests/fuzz/fuzz_support.h"

#include <QFile>
#include <QStringList>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::start_qt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QStringList paths;
    for (const QByteArray& line : fuzzing::input_bytes(data, size).split('\n').mid(0, 64)) {
        const QString name = QFile::decodeName(line);
        if (name.contains(u'/'))
            continue; // no file name holds the separator
        const converter::NameParts parts = converter::split_file_name(name);
        if (parts.base + parts.extension != name)
            __builtin_trap();
        converter::trim_white_space(name);
        paths.append(QStringLiteral("/music/") + name);
    }
    QStringList sorted = paths;
    converter::sort_by_folded_file_name(sorted);
    const converter::CoverIndex covers(converter::picture_files(paths));
    for (const QString& path : paths) {
        const QString base = converter::split_file_name(path.mid(7)).base;
        if (const std::optional<QString> found = covers.find(base)) {
            // The picture found carries the song's base name, up to case.
            const QString found_base = converter::split_file_name(found->mid(7)).base;
            if (converter::fold_case(found_base) != converter::fold_case(base))
                __builtin_trap();
        }
    }
    covers.common_cover();
    return 0;
}
