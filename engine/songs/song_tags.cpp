#include "engine/songs/song_tags.h"

#include "engine/app_paths.h"
#include "engine/file_names.h"
#include "engine/long_paths.h"
#include "engine/pictures/picture_check.h"
#include "engine/songs/mp3_file.h"
#include "engine/text/legacy_text.h"
#include "engine/work_area.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace converter {
namespace {

// The ID3v2 frame behind each text the info panel shows.
struct TextField {
    const char* frame_id;
    QString SongTags::*field;
    TagLib::String (TagLib::Tag::*id3v1_text)() const;
};
const TextField TEXT_FIELDS[] = {
    {"TIT2", &SongTags::title, &TagLib::Tag::title},
    {"TPE1", &SongTags::artist, &TagLib::Tag::artist},
    {"TALB", &SongTags::album, &TagLib::Tag::album},
};

constexpr int FRONT_COVER_TYPE = 3;

QString from_taglib(const TagLib::String& text)
{
    return QString::fromStdString(text.to8Bit(true));
}

SongTags default_tags(const QString& mp3_file)
{
    return {split_file_name(QFileInfo(mp3_file).fileName()).base, QStringLiteral("Unknown Artist"),
            QStringLiteral("Unknown Album")};
}

// The bytes of a Latin-1-marked text as the tag holds them: TagLib read each byte as one character.
QByteArray raw_bytes(const TagLib::String& text)
{
    const TagLib::ByteVector bytes = text.data(TagLib::String::Latin1);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// One text of the song as its tag stores it: Unicode, or bytes whose encoding is decided for the
// whole file.
struct StoredText {
    QString unicode;
    std::optional<LegacyField> legacy;
};

StoredText first_id3v2_text(const TagLib::ID3v2::Tag& tag, const char* frame_id)
{
    const TagLib::ID3v2::FrameListMap& frames = tag.frameListMap();
    const auto found = frames.find(TagLib::ByteVector(frame_id));
    if (found == frames.end() || found->second.isEmpty())
        return {};
    const auto* frame = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(found->second.front());
    if (!frame)
        return {};
    const TagLib::StringList texts = frame->fieldList();
    if (texts.isEmpty())
        return {};
    if (frame->textEncoding() != TagLib::String::Latin1)
        return {from_taglib(texts.front()), std::nullopt};
    return {QString(), LegacyField{raw_bytes(texts.front()), TextEnd::Complete}};
}

constexpr int ID3V1_FIELD_BYTES = 30;

std::optional<LegacyField> id3v1_text(const TagLib::ID3v1::Tag& tag,
                                      TagLib::String (TagLib::Tag::*text)() const)
{
    QByteArray bytes = raw_bytes((tag.*text)());
    if (bytes.isEmpty())
        return std::nullopt;
    // A field without its terminating zero is full and may have lost the rest of its last character.
    const TextEnd end = bytes.size() >= ID3V1_FIELD_BYTES ? TextEnd::MayBeCut : TextEnd::Complete;
    return LegacyField{std::move(bytes), end};
}

// Whether an ID3v1 text may stand in for a missing ID3v2 text: bytes that are no characters
// in any reading (control bytes, Windows-1252's unassigned ones) mean a field of noise, and then
// the default is the better text.
bool is_clean_text(const QString& text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter;
    });
}

// Each text from the ID3v2 tag; where that has none, from an ID3v1 tag, which older files often
// carry alone or beside an ID3v2 tag that holds nothing but the encoder's name. The Latin-1-marked
// texts of both tags are read in one encoding, chosen from all of them together.
void read_texts(TagLib::MPEG::File& file, SongTags& tags)
{
    const TagLib::ID3v2::Tag* id3v2 = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr;
    const TagLib::ID3v1::Tag* id3v1 = file.hasID3v1Tag() ? file.ID3v1Tag() : nullptr;
    struct Stored {
        StoredText id3v2;
        std::optional<LegacyField> id3v1;
    };
    std::vector<Stored> stored;
    QList<LegacyField> legacy_fields;
    for (const TextField& text_field : TEXT_FIELDS) {
        Stored texts;
        if (id3v2)
            texts.id3v2 = first_id3v2_text(*id3v2, text_field.frame_id);
        if (id3v1)
            texts.id3v1 = id3v1_text(*id3v1, text_field.id3v1_text);
        for (const std::optional<LegacyField>* legacy : {&texts.id3v2.legacy, &texts.id3v1}) {
            if (*legacy)
                legacy_fields.append(**legacy);
        }
        stored.push_back(std::move(texts));
    }
    const LegacyEncoding encoding = choose_legacy_encoding(legacy_fields);

    for (std::size_t i = 0; i < stored.size(); ++i) {
        const Stored& texts = stored[i];
        QString text = trim_white_space(texts.id3v2.legacy ? decode_legacy_text(*texts.id3v2.legacy, encoding)
                                                           : texts.id3v2.unicode);
        if (text.isEmpty() && texts.id3v1) {
            const QString id3v1 = decode_legacy_text(*texts.id3v1, encoding);
            if (is_clean_text(id3v1))
                text = trim_white_space(id3v1);
        }
        if (!text.isEmpty())
            tags.*TEXT_FIELDS[i].field = text;
    }
}

const TagLib::ID3v2::AttachedPictureFrame* choose_picture(const TagLib::ID3v2::Tag& tag)
{
    const TagLib::ID3v2::AttachedPictureFrame* first = nullptr;
    for (const TagLib::ID3v2::Frame* frame : tag.frameList("APIC")) {
        const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (!picture)
            continue;
        if (picture->type() == FRONT_COVER_TYPE)
            return picture;
        if (!first)
            first = picture;
    }
    return first;
}

QString picture_extension(const QString& mime_type, const QByteArray& data)
{
    const QString mime = mime_type.toLower();
    if (mime.contains(QLatin1String("png")))
        return QStringLiteral(".png");
    if (mime.contains(QLatin1String("jpeg")) || mime.contains(QLatin1String("jpg")))
        return QStringLiteral(".jpg");
    switch (sniff_picture_format(data)) {
    case PictureFormat::Png:
        return QStringLiteral(".png");
    case PictureFormat::Jpeg:
        return QStringLiteral(".jpg");
    case PictureFormat::Unknown:
        break;
    }
    return {};
}

// Writes the data when it is an intact picture. A picture that is not, or a copy that could not be
// written whole, leaves nothing behind, not even an earlier copy of the song's picture.
bool write_checked_picture(const QString& path, const QByteArray& data)
{
    if (is_intact_picture_data(data.constData(), data.size())) {
        // QSaveFile replaces an earlier copy only once the new one is complete.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
            return true;
    }
    QFile::remove(path);
    return false;
}

// The MP3's chosen picture as its tag holds it, with the extension its kind calls for; nothing
// when the MP3 has none of a kind we read.
struct EmbeddedPicture {
    QByteArray data;
    QString extension;
};

std::optional<EmbeddedPicture> embedded_picture(const QString& mp3_file)
{
    if (!QFileInfo(mp3_file).isFile())
        return std::nullopt;
    try {
        const Mp3File file(mp3_file, false);
        if (!file->isOpen() || !file->hasID3v2Tag())
            return std::nullopt;
        const TagLib::ID3v2::AttachedPictureFrame* picture = choose_picture(*file->ID3v2Tag());
        if (!picture)
            return std::nullopt;
        const TagLib::ByteVector bytes = picture->picture();
        if (bytes.isEmpty())
            return std::nullopt;
        EmbeddedPicture embedded;
        embedded.data = QByteArray(bytes.data(), bytes.size());
        embedded.extension = picture_extension(from_taglib(picture->mimeType()), embedded.data);
        if (embedded.extension.isEmpty())
            return std::nullopt;
        return embedded;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

SongTags get_tags(const QString& mp3_file)
{
    SongTags tags = default_tags(mp3_file);
    // Only regular files: a pipe or device named like an MP3 would block the reader.
    if (!QFileInfo(mp3_file).isFile())
        return tags;
    try {
        const Mp3File file(mp3_file, false);
        if (!file->isOpen())
            return tags;
        read_texts(*file, tags);
    } catch (...) {
        // A tag that cannot be read leaves the defaults for whatever was not read yet.
    }
    return tags;
}

std::optional<QString> extract_embedded_cover(const QString& mp3_file)
{
    const std::optional<EmbeddedPicture> picture = embedded_picture(mp3_file);
    if (!picture)
        return std::nullopt;
    ensure_temp_dir();
    const QString path = embedded_cover_path(mp3_file, picture->extension);
    try {
        if (write_checked_picture(path, picture->data))
            return path;
    } catch (...) {
    }
    return std::nullopt;
}

bool has_embedded_cover(const QString& mp3_file)
{
    const std::optional<EmbeddedPicture> picture = embedded_picture(mp3_file);
    return picture && is_intact_picture_data(picture->data.constData(), picture->data.size());
}

} // namespace converter
