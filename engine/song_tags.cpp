/*
 * Reads an MP3's title, artist and album, and extracts its embedded picture into the work area.
 * Texts start as defaults and are overwritten one by one from a single tag, so a missing or blank
 * entry keeps its default. The picture's bytes are copied out of the tag, given an extension,
 * written, and kept only if the file then proves intact. Failures while reading tags or writing
 * the picture end in defaults or no cover, but a failure to create the work area reaches the
 * caller.
 */
#include "engine/song_tags.h"

#include "engine/app_paths.h"
#include "engine/file_names.h"
#include "engine/picture_check.h"
#include "engine/work_area.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <filesystem>

namespace converter {
namespace {

// The ID3v2 frame behind each text the info panel shows.
struct TextField {
    const char* frame_id;
    // A pointer to member lets one loop fill all three texts.
    QString SongTags::*field;
};
const TextField TEXT_FIELDS[] = {
    {"TIT2", &SongTags::title},
    {"TPE1", &SongTags::artist},
    {"TALB", &SongTags::album},
};

// The ID3v2 picture type number for a front cover.
constexpr int FRONT_COVER_TYPE = 3;

// Asks TagLib for UTF-8, the encoding fromStdString expects.
QString from_taglib(const TagLib::String& text)
{
    return QString::fromStdString(text.to8Bit(true));
}

SongTags default_tags(const QString& mp3_file)
{
    // The title falls back to the file's base name: song.mp3 gives "song".
    return {split_file_name(QFileInfo(mp3_file).fileName()).base, QStringLiteral("Unknown Artist"),
            QStringLiteral("Unknown Album")};
}

void set_if_not_blank(QString& field, const QString& text)
{
    const QString trimmed = trim_white_space(text);
    if (!trimmed.isEmpty())
        field = trimmed;
}

void read_id3v2_texts(const TagLib::ID3v2::Tag& tag, SongTags& tags)
{
    const TagLib::ID3v2::FrameListMap& frames = tag.frameListMap();
    for (const TextField& text_field : TEXT_FIELDS) {
        const auto found = frames.find(TagLib::ByteVector(text_field.frame_id));
        if (found == frames.end() || found->second.isEmpty())
            continue;
        // A frame stored under a text id may still be of another class; the cast then gives null
        // and the default stays.
        const auto* frame =
            dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(found->second.front());
        if (!frame)
            continue;
        // A frame can carry several values; only the first is used.
        const TagLib::StringList texts = frame->fieldList();
        if (!texts.isEmpty())
            set_if_not_blank(tags.*text_field.field, from_taglib(texts.front()));
    }
}

// Files that hold nothing but an ID3v1 tag are still common in older collections.
void read_id3v1_texts(const TagLib::ID3v1::Tag& tag, SongTags& tags)
{
    set_if_not_blank(tags.title, from_taglib(tag.title()));
    set_if_not_blank(tags.artist, from_taglib(tag.artist()));
    set_if_not_blank(tags.album, from_taglib(tag.album()));
}

// Prefers the first front cover, else the first picture of any type, else null. The frame belongs
// to the tag, so the pointer is valid only while the file object lives.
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

// The declared MIME type decides first; the bytes are examined only when it names neither PNG nor
// JPEG. An empty result means no usable format, and the caller then gives up.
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

// Writes the data and keeps it only when it is an intact picture; otherwise nothing stays.
bool write_checked_picture(const QString& path, const QByteArray& data)
{
    bool written = false;
    {
        // QSaveFile replaces an earlier copy only once the new one is complete.
        QSaveFile file(path);
        written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
    }
    if (written && is_intact_picture(path))
        return true;
    // The error-code overload does not throw when the file is absent or cannot be removed. An
    // earlier copy at this path goes too, even when the new write failed.
    std::error_code ignored;
    std::filesystem::remove(to_fs_path(path), ignored);
    return false;
}

} // namespace

SongTags get_tags(const QString& mp3_file)
{
    SongTags tags = default_tags(mp3_file);
    try {
        // The flag false skips the audio properties, which are not needed for the texts.
        TagLib::MPEG::File file(QFile::encodeName(mp3_file).constData(), false);
        if (!file.isOpen())
            return tags;
        // ID3v1 is consulted only when there is no ID3v2 tag at all, so a blank ID3v2 title is not
        // filled from it.
        if (file.hasID3v2Tag())
            read_id3v2_texts(*file.ID3v2Tag(), tags);
        else if (file.hasID3v1Tag())
            read_id3v1_texts(*file.ID3v1Tag(), tags);
    } catch (...) {
        // A tag that cannot be read leaves the defaults for whatever was not read yet.
    }
    return tags;
}

std::optional<QString> extract_embedded_cover(const QString& mp3_file)
{
    QByteArray data;
    QString extension;
    try {
        TagLib::MPEG::File file(QFile::encodeName(mp3_file).constData(), false);
        if (!file.isOpen() || !file.hasID3v2Tag())
            return std::nullopt;
        const TagLib::ID3v2::AttachedPictureFrame* picture = choose_picture(*file.ID3v2Tag());
        if (!picture)
            return std::nullopt;
        const TagLib::ByteVector bytes = picture->picture();
        if (bytes.isEmpty())
            return std::nullopt;
        // Makes a deep copy, because the TagLib objects are gone once this block ends.
        data = QByteArray(bytes.data(), bytes.size());
        extension = picture_extension(from_taglib(picture->mimeType()), data);
    } catch (...) {
        return std::nullopt;
    }
    if (extension.isEmpty())
        return std::nullopt;

    // Stands outside the try blocks so that its exception gets through, and comes before the
    // write, which needs the folder.
    ensure_temp_dir();
    const QString path = embedded_cover_path(mp3_file, extension);
    try {
        if (write_checked_picture(path, data))
            return path;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace converter
