#include "engine/songs/mp3_file.h"

#include "engine/long_paths.h"

#include <QFile>

#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>

namespace converter {
namespace {

// Keeps the bytes of the 30-byte ID3v1 fields as they are, one character per byte up to the
// first zero, instead of TagLib's trimmed Latin-1: the song's reader decides their encoding
// together with its other Latin-1-marked texts, and needs to see whether a field was full.
class RawId3v1Text : public TagLib::ID3v1::StringHandler {
public:
    TagLib::String parse(const TagLib::ByteVector& data) const override
    {
        const int end = data.find('\0');
        return TagLib::String(end < 0 ? data : data.mid(0, static_cast<unsigned int>(end)),
                              TagLib::String::Latin1);
    }
};

void read_id3v1_as_legacy_text()
{
    // TagLib keeps one ID3v1 string handler for the whole process. It is set here once, before
    // the first MP3 is opened, and never changed; the handler keeps no state of its own.
    static const RawId3v1Text handler;
    [[maybe_unused]] static const bool installed = [] {
        TagLib::ID3v1::Tag::setStringHandler(&handler);
        return true;
    }();
}

// TagLib takes the name of the file as the system spells names: UTF-16 on Windows, bytes elsewhere.
std::unique_ptr<TagLib::FileStream> open_read_only(const QString& mp3_file)
{
#ifdef Q_OS_WIN
    const std::wstring name = windows_call_path(mp3_file);
    return std::make_unique<TagLib::FileStream>(TagLib::FileName(name.c_str()), true);
#else
    const QByteArray name = QFile::encodeName(mp3_file);
    return std::make_unique<TagLib::FileStream>(name.constData(), true);
#endif
}

} // namespace

Mp3File::Mp3File(const QString& mp3_file, bool read_audio_properties) : stream_(open_read_only(mp3_file))
{
    read_id3v1_as_legacy_text();
    file_ = std::make_unique<TagLib::MPEG::File>(stream_.get(), TagLib::ID3v2::FrameFactory::instance(),
                                                 read_audio_properties, TagLib::AudioProperties::Average);
}

Mp3File::~Mp3File() = default;

} // namespace converter
