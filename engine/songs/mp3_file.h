#pragma once

#include <QString>

#include <memory>

namespace TagLib {
class FileStream;
namespace MPEG {
class File;
}
} // namespace TagLib

namespace converter {

// An MP3 opened with TagLib for reading only: a read-only medium, a read-only file and a
// protected folder read alike, and nothing ever asks for write access to the user's song. The
// path reaches TagLib in a form every file name survives (a wide string on Windows). ID3v1
// texts come back as their raw bytes, one Latin-1 character per byte up to the field's first
// zero. Check isOpen() on the file; TagLib may also throw.
class Mp3File {
public:
    Mp3File(const QString& mp3_file, bool read_audio_properties);
    ~Mp3File();
    Mp3File(const Mp3File&) = delete;
    Mp3File& operator=(const Mp3File&) = delete;

    TagLib::MPEG::File& operator*() const { return *file_; }
    TagLib::MPEG::File* operator->() const { return file_.get(); }

private:
    // TagLib reads through the stream and does not own it: the file goes first.
    std::unique_ptr<TagLib::FileStream> stream_;
    std::unique_ptr<TagLib::MPEG::File> file_;
};

} // namespace converter
