/*
 * Walks the top level of a file from box header to box header, skipping the contents, and accepts
 * it only when the chain ends exactly at the end of the file and holds the index.
 */
#include "engine/encoding/mp4_check.h"

#include <QFile>
#include <QtEndian>

#include <limits>

namespace converter {
namespace {

constexpr qint64 HEADER_SIZE = 8;
constexpr qint64 LARGE_HEADER_SIZE = 16;

struct Box {
    QByteArray type;
    qint64 size = 0; // 0: the box runs to the end of the file
};

// The header of the box at pos, or an empty type when there is none to read.
Box read_box(QFile& file, qint64 pos)
{
    if (!file.seek(pos))
        return {};
    const QByteArray header = file.read(LARGE_HEADER_SIZE);
    if (header.size() < HEADER_SIZE)
        return {};
    Box box{header.mid(4, 4), qFromBigEndian<quint32>(header.constData())};
    // Size 1 says that the real size follows the type as a 64-bit number.
    if (box.size == 1) {
        if (header.size() < LARGE_HEADER_SIZE)
            return {};
        const quint64 large = qFromBigEndian<quint64>(header.constData() + 8);
        // A size beyond qint64 becomes -1, which the next check rejects.
        box.size = large > quint64(std::numeric_limits<qint64>::max()) ? -1 : qint64(large);
        if (box.size < LARGE_HEADER_SIZE)
            return {};
    } else if (box.size != 0 && box.size < HEADER_SIZE) {
        // Sizes 2 to 7 could not even cover the header. With these refused, each step of the walk
        // moves forward.
        return {};
    }
    return box;
}

} // namespace

bool is_complete_mp4(const QString& file_name)
{
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 end = file.size();
    bool has_index = false;
    qint64 pos = 0;
    while (pos < end) {
        const Box box = read_box(file, pos);
        if (box.type.isEmpty() || (pos == 0 && box.type != "ftyp"))
            return false;
        has_index = has_index || box.type == "moov";
        if (box.size == 0)
            return has_index;
        // Comparing with the bytes left avoids an overflow of pos + size; a file cut off inside a
        // box ends here.
        if (box.size > end - pos)
            return false;
        pos += box.size;
    }
    return pos > 0 && has_index;
}

} // namespace converter
