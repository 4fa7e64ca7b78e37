#pragma once

#include <QFile>
#include <QString>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <atomic>

namespace converter {

// A font file that FreeType reads through a handle of its own, in the pieces it asks for: only
// the tables and glyphs in use are ever read (the Japanese font is a 19 MB collection), the name
// never passes through a narrow code page, and a file that another program shortens while it is
// in use gives short reads, which Font reports as an unreadable font, where a mapping of the file
// would kill the process. Not movable: FreeType keeps the stream's address.
class FontFile {
public:
    // Throws ImageError when the file cannot be opened or is empty.
    explicit FontFile(const QString& path);

    FontFile(const FontFile&) = delete;
    FontFile& operator=(const FontFile&) = delete;

    FT_Stream stream() { return &stream_; }

    // Whether FreeType asked for bytes inside the file's opening size that were not there any
    // more: the file was shortened or replaced while in use.
    bool cut_short() const { return cut_short_.load(); }

private:
    static unsigned long read(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count);
    static void close(FT_Stream) {}

    QFile file_;
    FT_StreamRec stream_{};
    std::atomic<bool> cut_short_{false};
};

} // namespace converter
