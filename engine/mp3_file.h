#pragma once

#include <QString>

#include <memory>

namespace TagLib::MPEG {
class File;
}

namespace converter {

// Opens an MP3 with TagLib, handing it the path in a form every file name survives (a wide
// string on Windows). ID3v1 texts come back as their raw bytes, one Latin-1 character per byte
// up to the field's first zero. Check isOpen() on the result; TagLib may also throw.
std::unique_ptr<TagLib::MPEG::File> open_mp3_file(const QString& mp3_file, bool read_audio_properties);

} // namespace converter
