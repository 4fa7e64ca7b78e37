#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

namespace converter {

// The whole content of a font file, handed to FreeType and HarfBuzz as memory so that neither
// needs the file's name (a name narrowed to the Windows code page loses every character
// outside it). Read, never mapped: a font file that another program shortens or replaces while
// it is in use cannot pull the pages from under us. The bytes stay valid as long as this object
// lives.
class FontBytes {
public:
    // Throws ImageError when the file cannot be opened or read whole.
    explicit FontBytes(const QString& path);

    FontBytes(const FontBytes&) = delete;
    FontBytes& operator=(const FontBytes&) = delete;

    const unsigned char* data() const { return reinterpret_cast<const unsigned char*>(bytes_.constData()); }
    std::size_t size() const { return static_cast<std::size_t>(bytes_.size()); }

private:
    QByteArray bytes_;
};

} // namespace converter
