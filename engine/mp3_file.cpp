#include "engine/mp3_file.h"

#include "engine/legacy_text.h"

#include <QFile>

#include <taglib/id3v1tag.h>
#include <taglib/mpegfile.h>

namespace converter {
namespace {

// Reads the 30-byte ID3v1 fields by the legacy text rule instead of TagLib's plain Latin-1.
class LegacyId3v1Text : public TagLib::ID3v1::StringHandler {
public:
    TagLib::String parse(const TagLib::ByteVector& data) const override
    {
        QByteArray bytes(data.data(), static_cast<qsizetype>(data.size()));
        const qsizetype end = bytes.indexOf('\0');
        // A field without its terminating zero is full and may have lost the rest of its last character.
        const TextEnd text_end = end < 0 ? TextEnd::MayBeCut : TextEnd::Complete;
        if (end >= 0)
            bytes.truncate(end);
        return TagLib::String(read_legacy_text(bytes, text_end).text.toStdString(), TagLib::String::UTF8);
    }
};

void read_id3v1_as_legacy_text()
{
    // TagLib keeps one ID3v1 string handler for the whole process. It is set here once, before
    // the first MP3 is opened, and never changed; the handler keeps no state of its own.
    static const LegacyId3v1Text handler;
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
    const std::wstring name = mp3_file.toStdWString();
    return std::make_unique<TagLib::MPEG::File>(TagLib::FileName(name.c_str()), read_audio_properties,
                                                TagLib::AudioProperties::Average);
#else
    const QByteArray name = QFile::encodeName(mp3_file);
    return std::make_unique<TagLib::MPEG::File>(name.constData(), read_audio_properties,
                                                TagLib::AudioProperties::Average);
#endif
}

} // namespace converter
