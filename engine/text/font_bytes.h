#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>

namespace converter {

// The whole content of a font file, handed to FreeType and HarfBuzz as memory so that neither
// needs the file's name (a name narrowed to the Windows code page loses every character
// outside it). Mapped into memory where the file system allows it, else read. The bytes stay
// valid as long as this object lives.
class FontBytes {
public:
    // Throws ImageError when the file cannot be opened or read.
    explicit FontBytes(const QString& path);

    FontBytes(const FontBytes&) = delete;
    FontBytes& operator=(const FontBytes&) = delete;

    const unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    QFile file_;
    QByteArray read_;
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace converter
