#include "engine/songs/mp3_file.h"

#include "engine/long_paths.h"

#include <QFile>

#include <taglib/id3v1tag.h>
#include <taglib/mpegfile.h>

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

} // namespace

std::unique_ptr<TagLib::MPEG::File> open_mp3_file(const QString& mp3_file, bool read_audio_properties)
{
    read_id3v1_as_legacy_text();
#ifdef Q_OS_WIN
    const std::wstring name = windows_call_path(mp3_file);
    return std::make_unique<TagLib::MPEG::File>(TagLib::FileName(name.c_str()), read_audio_properties,
                                                TagLib::AudioProperties::Average);
#else
    const QByteArray name = QFile::encodeName(mp3_file);
    return std::make_unique<TagLib::MPEG::File>(name.constData(), read_audio_properties,
                                                TagLib::AudioProperties::Average);
#endif
}

} // namespace converter
