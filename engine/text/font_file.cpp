/*
 * Serves FreeType's reads from an open file and notes when bytes are missing. The constructor ties
 * the stream to this object; from then on read() seeks and reads on demand and sets the flag that
 * cut_short() reports.
 */
#include "engine/text/font_file.h"

#include "engine/errors.h"

namespace converter {

FontFile::FontFile(const QString& path) : file_(path)
{
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw ImageError(QStringLiteral("cannot open font '%1': %2").arg(path, file_.errorString()));
    const qint64 size = file_.size();
    if (size <= 0)
        throw ImageError(QStringLiteral("font '%1' is empty").arg(path));
    stream_.size = static_cast<unsigned long>(size);
    stream_.descriptor.pointer = this;
    stream_.read = &FontFile::read;
    stream_.close = &FontFile::close;
}

// FreeType's read call: with a count of zero only a seek, which answers 0 when it succeeds.
unsigned long FontFile::read(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count)
{
    auto* font = static_cast<FontFile*>(stream->descriptor.pointer);
    const bool placed = font->file_.seek(static_cast<qint64>(offset));
    if (count == 0)
        return placed ? 0 : 1;
    const qint64 got = placed ? font->file_.read(reinterpret_cast<char*>(buffer), static_cast<qint64>(count)) : -1;
    // Only bytes within the opening size count as missing: with size 1000, a request for 20 at
    // offset 990 expects 10, so getting 10 is fine and getting 4 sets the flag.
    const unsigned long wanted_inside = offset < stream->size ? std::min(count, stream->size - offset) : 0;
    if (got < static_cast<qint64>(wanted_inside))
        font->cut_short_.store(true);
    return got > 0 ? static_cast<unsigned long>(got) : 0;
}

} // namespace converter
