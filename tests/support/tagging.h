#pragma once

// ID3 tags for MP3 fixtures: texts and attached pictures written with TagLib (ID3v2.3 and 2.4,
// ID3v1) or by hand where TagLib cannot write (ID3v2.2).
//
//   testing_support::copy_sample_mp3(mp3);
//   testing_support::embed_cover(mp3, testing_support::picture_bytes(300, 300, "JPEG"));
//
//   testing_support::Id3Tag tag;
//   tag.title = {QStringLiteral("夜明け")};
//   tag.pictures = {{0, QStringLiteral("image/png"), png}, {3, QString(), jpeg}};
//   testing_support::write_id3v2_tag(mp3, tag);

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

namespace testing_support {

// How the texts of the tag are encoded. UTF-8 exists only in ID3v2.4; in older versions
// TagLib writes UTF-16 instead (and the hand-written ID3v2.2 writes UTF-16 as well).
enum class TextEncoding { Latin1, Utf16, Utf8 };

// ID3 picture types used by the tests.
inline constexpr int PICTURE_OTHER = 0;
inline constexpr int PICTURE_FRONT_COVER = 3;
inline constexpr int PICTURE_BACK_COVER = 4;

struct TagPicture {
    int type = PICTURE_FRONT_COVER;
    QString mime_type; // written exactly as given: may be empty or odd ("image/jpeg;charset=...")
    QByteArray data;
    QString description;
};

// A text frame whose encoding byte says Latin-1 while its bytes are written exactly as given,
// as older Japanese taggers wrote Shift_JIS there.
struct RawLatin1Frame {
    QByteArray id; // "TIT2", "TPE1", "TALB"
    QByteArray bytes;
};

struct Id3Tag {
    int version = 4; // 2, 3 or 4
    TextEncoding encoding = TextEncoding::Utf16;
    // Every text of a frame, in order; an empty list leaves the frame out.
    QStringList title;
    QStringList artist;
    QStringList album;
    QList<TagPicture> pictures;              // in tag order
    QList<RawLatin1Frame> raw_latin1_frames; // after the texts above; ID3v2.3 and 2.4 only
};

// Replaces every tag of the MP3 with one ID3v2 tag as described. Returns false on failure.
bool write_id3v2_tag(const QString& mp3_file, const Id3Tag& tag);

// Writes an ID3v1 tag (Latin-1 texts, 30 bytes each). Every other tag is removed unless
// keep_id3v2 is set, which leaves an ID3v2 tag beside it as it was.
bool write_id3v1_tag(const QString& mp3_file, const QString& title, const QString& artist,
                     const QString& album, bool keep_id3v2 = false);

// The same with the bytes of each field written exactly as given (at most 30 are kept).
bool write_raw_id3v1_tag(const QString& mp3_file, const QByteArray& title, const QByteArray& artist,
                         const QByteArray& album, bool keep_id3v2 = false);

// The text in a legacy code page, as a tagger wrote it into a Latin-1-marked field, by ICU's
// name: "windows-1252", "ibm-943_P15A-2003" (code page 932, Shift_JIS), "windows-1250", "UTF-8"
// and the like. Empty when a character has no byte in that code page.
QByteArray legacy_bytes(const QString& text, const char* code_page);

// Removes every ID3 tag (FFmpeg's own MP3s carry a small ID3v2 tag with the encoder name).
bool strip_tags(const QString& mp3_file);

// Shortcut: an ID3v2.4 tag holding only this one picture.
bool embed_cover(const QString& mp3_file, const QByteArray& data,
                 const QString& mime_type = QStringLiteral("image/jpeg"), int type = PICTURE_FRONT_COVER);

// The bytes of a picture made with QImage ("PNG", "JPEG", "BMP", ...).
QByteArray picture_bytes(int width, int height, const char* format = "PNG",
                         const QColor& color = QColor(40, 90, 200));

} // namespace testing_support
