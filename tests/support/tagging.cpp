/*
 * Writes ID3 tags into MP3 fixtures on disk. write_id3v2_tag() sends version 2 to a writer that
 * assembles the bytes by hand and other versions to TagLib; both remove the old tags first, so a
 * tag is replaced and not merged. The ID3v1 functions meet in write_raw_id3v1_tag(), which takes
 * finished bytes, and legacy_bytes() can supply such bytes for a chosen code page. picture_bytes()
 * makes the image data that embed_cover() or a TagPicture carries.
 */
#include "support/tagging.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <unicode/ucnv.h>

#ifdef Q_OS_WIN
#include "engine/text/icu_data_windows.h"
#endif

#include <memory>
#include <string>

namespace testing_support {
namespace {

// A file name as TagLib takes it: UTF-16 on Windows, bytes in the file-name encoding elsewhere.
class TaglibName {
public:
    explicit TaglibName(const QString& path)
#ifdef Q_OS_WIN
        : name_(path.toStdWString())
#else
        : name_(QFile::encodeName(path))
#endif
    {
    }

    // The pointer leads into name_, so the TaglibName has to outlive its use. Callers keep it in a
    // local variable declared before the TagLib file.
    TagLib::FileName get() const
    {
#ifdef Q_OS_WIN
        return name_.c_str();
#else
        return name_.constData();
#endif
    }

private:
#ifdef Q_OS_WIN
    std::wstring name_;
#else
    QByteArray name_;
#endif
};

TagLib::String to_taglib(const QString& text)
{
    return TagLib::String(text.toUtf8().toStdString(), TagLib::String::UTF8);
}

TagLib::String::Type to_taglib(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Latin1:
        return TagLib::String::Latin1;
    case TextEncoding::Utf8:
        return TagLib::String::UTF8;
    case TextEncoding::Utf16:
        break;
    }
    // Reached by Utf16 through the break, so the function returns a value on every path.
    return TagLib::String::UTF16;
}

TagLib::ByteVector to_byte_vector(const QByteArray& bytes)
{
    return TagLib::ByteVector(bytes.constData(), static_cast<unsigned int>(bytes.size()));
}

// Each byte becomes one character, which TagLib writes back as that byte into Latin-1 fields.
TagLib::String bytes_as_latin1(const QByteArray& bytes)
{
    return TagLib::String(to_byte_vector(bytes), TagLib::String::Latin1);
}

void add_text_frame(TagLib::ID3v2::Tag& tag, const char* id, const QStringList& texts, TextEncoding encoding)
{
    // A frame without texts would still be a frame, so an empty list adds nothing at all.
    if (texts.isEmpty())
        return;
    auto frame =
        std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(TagLib::ByteVector(id), to_taglib(encoding));
    TagLib::StringList list;
    for (const QString& text : texts)
        list.append(to_taglib(text));
    frame->setText(list);
    // The tag takes ownership of the frame and deletes it, so the unique_ptr has to let go here.
    tag.addFrame(frame.release());
}

bool write_with_taglib(const QString& mp3_file, const Id3Tag& tag)
{
    const TaglibName name(mp3_file);
    // false skips the audio properties, which no code here needs.
    TagLib::MPEG::File file(name.get(), false);
    if (!file.isValid())
        return false;
    // This changes the file on disk at once, before the new tag is built. A save that fails later
    // therefore leaves an MP3 without its old tags.
    file.strip();
    TagLib::ID3v2::Tag* id3 = file.ID3v2Tag(true);
    add_text_frame(*id3, "TIT2", tag.title, tag.encoding);
    add_text_frame(*id3, "TPE1", tag.artist, tag.encoding);
    add_text_frame(*id3, "TALB", tag.album, tag.encoding);
    for (const RawLatin1Frame& raw : tag.raw_latin1_frames) {
        // The frame is marked Latin-1 whatever tag.encoding says, and bytes_as_latin1() carries
        // each byte through unchanged. A frame id that also has a normal text gives a second frame
        // with that id.
        auto frame = std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(to_byte_vector(raw.id),
                                                                              TagLib::String::Latin1);
        frame->setText(bytes_as_latin1(raw.bytes));
        id3->addFrame(frame.release());
    }
    for (const TagPicture& picture : tag.pictures) {
        auto frame = std::make_unique<TagLib::ID3v2::AttachedPictureFrame>();
        frame->setTextEncoding(to_taglib(tag.encoding));
        frame->setMimeType(to_taglib(picture.mime_type));
        frame->setType(static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(picture.type));
        frame->setDescription(to_taglib(picture.description));
        frame->setPicture(to_byte_vector(picture.data));
        id3->addFrame(frame.release());
    }
    // Any version other than 3 that arrives here is written as ID3v2.4. DoNotDuplicate keeps
    // TagLib from copying the texts into an ID3v1 tag as well.
    return file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers,
                     tag.version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
}

// ID3v2.2 by hand: three-letter frame ids, three-byte sizes, no flags.
QByteArray v22_frame(const char* id, const QByteArray& body)
{
    QByteArray frame(id, 3);
    // The size counts the body alone, without the six bytes of id and size, highest byte first:
    // 300 bytes are written as 00 01 2C.
    const auto size = static_cast<quint32>(body.size());
    frame.append(static_cast<char>((size >> 16) & 0xff));
    frame.append(static_cast<char>((size >> 8) & 0xff));
    frame.append(static_cast<char>(size & 0xff));
    return frame + body;
}

// Encoding byte 0 is Latin-1, 1 is UTF-16 with a byte-order mark (the only two ID3v2.2 knows).
QByteArray v22_text(const QString& text, bool utf16, bool terminated)
{
    if (!utf16) {
        QByteArray bytes = text.toLatin1();
        if (terminated)
            bytes.append('\0');
        return bytes;
    }
    // The mark FF FE announces little-endian, so the low byte of each unit comes first: U+591C
    // becomes 1C 59. Writing the bytes one by one keeps this independent of the machine's byte
    // order.
    QByteArray bytes("\xff\xfe", 2);
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xff));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    // A UTF-16 terminator is one whole zero unit, hence two bytes.
    if (terminated)
        bytes.append(QByteArray(2, '\0'));
    return bytes;
}

QByteArray v22_image_format(const QString& mime_type)
{
    const QString lower = mime_type.toLower();
    if (lower.contains(QLatin1String("png")))
        return "PNG";
    if (lower.contains(QLatin1String("jp")))
        return "JPG";
    // Takes what follows the last slash and brings it to exactly three letters: "image/gif" gives
    // "GIF", and an empty type gives three spaces. The field has a fixed width, so a shorter one
    // would shift the bytes after it.
    QByteArray format = lower.section(QLatin1Char('/'), -1).toUpper().toLatin1().left(3);
    return format.leftJustified(3, ' ');
}

bool write_v22(const QString& mp3_file, const Id3Tag& tag)
{
    // The new tag is put in front of whatever the file holds, so an old ID3v2 tag has to be gone
    // by then.
    if (!strip_tags(mp3_file))
        return false;
    // Utf8 ends up here as UTF-16 too, since the format has no encoding byte for it.
    const bool utf16 = tag.encoding != TextEncoding::Latin1;
    const char encoding = utf16 ? '\x01' : '\x00';
    QByteArray frames;
    const auto add_text = [&](const char* id, const QStringList& texts) {
        if (texts.isEmpty())
            return;
        QByteArray body(1, encoding);
        // Only texts with another one after them are terminated: of three texts, the first two. In
        // UTF-16 each text gets a byte-order mark of its own.
        for (qsizetype i = 0; i < texts.size(); ++i)
            body += v22_text(texts[i], utf16, i + 1 < texts.size());
        frames += v22_frame(id, body);
    };
    add_text("TT2", tag.title);
    add_text("TP1", tag.artist);
    add_text("TAL", tag.album);
    for (const TagPicture& picture : tag.pictures) {
        QByteArray body(1, encoding);
        body += v22_image_format(picture.mime_type);
        body.append(static_cast<char>(picture.type));
        // Terminated in any case, even when empty, because the picture data follows directly and a
        // reader finds its start by the terminator.
        body += v22_text(picture.description, utf16, true);
        body += picture.data;
        frames += v22_frame("PIC", body);
    }
    // The tag's size leaves out its own ten-byte header.
    const auto size = static_cast<quint32>(frames.size());
    QByteArray header("ID3\x02\x00\x00", 6);
    // Seven bits go into each of the four bytes, so the top bit stays clear and the size can't
    // look like an MPEG sync. 300 becomes 00 00 02 2C (2 * 128 + 44).
    for (int shift = 21; shift >= 0; shift -= 7)
        header.append(static_cast<char>((size >> shift) & 0x7f));

    QFile file(mp3_file);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The audio has to be in memory before the file is opened again, because Truncate empties it.
    const QByteArray audio = file.readAll();
    file.close();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray whole = header + frames + audio;
    // A short write counts as a failure.
    return file.write(whole) == whole.size();
}

} // namespace

bool write_id3v2_tag(const QString& mp3_file, const Id3Tag& tag)
{
    if (tag.version == 2)
        return write_v22(mp3_file, tag);
    return write_with_taglib(mp3_file, tag);
}

bool write_id3v1_tag(const QString& mp3_file, const QString& title, const QString& artist,
                     const QString& album, bool keep_id3v2)
{
    return write_raw_id3v1_tag(mp3_file, title.toLatin1(), artist.toLatin1(), album.toLatin1(), keep_id3v2);
}

bool write_raw_id3v1_tag(const QString& mp3_file, const QByteArray& title, const QByteArray& artist,
                         const QByteArray& album, bool keep_id3v2)
{
    const TaglibName name(mp3_file);
    TagLib::MPEG::File file(name.get(), false);
    if (!file.isValid())
        return false;
    // The mask takes the ID3v2 bit out of the set to strip, so the other kinds of tag go while
    // that one stays on disk.
    file.strip(keep_id3v2 ? TagLib::MPEG::File::AllTags & ~TagLib::MPEG::File::ID3v2
                          : TagLib::MPEG::File::AllTags);
    TagLib::ID3v1::Tag* id3 = file.ID3v1Tag(true);
    id3->setTitle(bytes_as_latin1(title));
    id3->setArtist(bytes_as_latin1(artist));
    id3->setAlbum(bytes_as_latin1(album));
    // Saving the ID3v1 tag alone leaves an ID3v2 tag on disk untouched.
    return file.save(TagLib::MPEG::File::ID3v1,
                     keep_id3v2 ? TagLib::File::StripNone : TagLib::File::StripOthers, TagLib::ID3v2::v4,
                     TagLib::File::DoNotDuplicate);
}

bool strip_tags(const QString& mp3_file)
{
    const TaglibName name(mp3_file);
    TagLib::MPEG::File file(name.get(), false);
    // strip() writes the file itself, so no save() follows.
    return file.isValid() && file.strip();
}

bool embed_cover(const QString& mp3_file, const QByteArray& data, const QString& mime_type, int type)
{
    // The defaults decide the rest: version 4, UTF-16 and no text frames.
    Id3Tag tag;
    tag.pictures = {{type, mime_type, data, {}}};
    return write_id3v2_tag(mp3_file, tag);
}

QByteArray picture_bytes(int width, int height, const char* format, const QColor& color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray legacy_bytes(const QString& text, const char* code_page)
{
#ifdef Q_OS_WIN
    converter::load_icu_data(); // the engine's own ICU data, as the tag reader uses it
#endif
    // ICU functions do nothing when status already holds an error, so one variable can run through
    // the calls and be checked after the important ones. An unknown code page ends at the first
    // check with an empty result.
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, decltype(&ucnv_close)> converter(ucnv_open(code_page, &status),
                                                                       ucnv_close);
    if (U_FAILURE(status))
        return {};
    // By default ICU puts a substitute character where the code page has none. With the STOP
    // callback the conversion fails instead, so a fixture never holds quietly altered text.
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // Four bytes for each UTF-16 unit and four to spare. The real length is known only after the
    // conversion, and truncate() then cuts off the uninitialised rest.
    QByteArray bytes(text.size() * 4 + 4, Qt::Uninitialized);
    const int32_t length = ucnv_fromUChars(converter.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                                           reinterpret_cast<const UChar*>(text.utf16()),
                                           static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return {};
    bytes.truncate(length);
    return bytes;
}

} // namespace testing_support
