/*
 * Puts tags written in known ways into copies of a sample MP3 and checks what get_tags and
 * extract_embedded_cover make of them. The larger tests walk a table whose rows prepare a song and
 * state the expected texts or picture. The helpers at the top build the raw material, such as
 * Shift_JIS bytes under a Latin-1 mark, oversized tag headers and altered PNG files. The
 * SongTagsTest fixture gives each test its own folder and points the work area, where extracted
 * covers land, into it; the tests that look for leftovers depend on that.
 */
#include "engine/errors.h"
#include "engine/frame/preview_still.h"
#include "engine/pictures/picture_check.h"
#include "engine/songs/song_length.h"
#include "engine/songs/song_tags.h"
#include "engine/work_area.h"
#include "support/fixtures.h"
#include "support/tagging.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <sys/stat.h>
#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <functional>

using namespace converter;
using namespace testing_support;

namespace {

// The full-width blank U+3000 of Japanese text; a trim that knows ASCII blanks only would leave it
// in the title.
const QString IDEOGRAPHIC_SPACE = QString(QChar(0x3000));

class SongTagsTest : public ::testing::Test {
protected:
    // The work area setting is not part of the fixture object, so it has to be set before each
    // test and put back after it; otherwise a later test could still point into a folder that is
    // gone.
    void SetUp() override { set_temp_directory(root.file(QStringLiteral("out"))); }
    void TearDown() override { reset_temp_directory(); }

    // The file name matters: a song without a title gets this name, less its extension, as its
    // title, and DEFAULTS expects "曲 A". EXPECT is used because ASSERT needs a function that
    // returns void.
    QString sample(const QString& name = QStringLiteral("曲 A.mp3"))
    {
        const QString path = root.file(name);
        EXPECT_TRUE(copy_sample_mp3(path));
        return path;
    }

    QStringList work_area_files() const
    {
        return QDir(temp_dir()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }

    TempFolder root;
};

// An ID3v2.3 header that claims a tag of the given size.
QByteArray id3_header_claiming(quint32 size)
{
    // The length is given because the literal contains zero bytes, at which a plain C string would
    // end.
    QByteArray header("ID3\x03\x00\x00", 6);
    // Writes the size as ID3v2 does, seven bits to a byte with the top bit clear, highest first.
    // 200,000,000 becomes 5f 2f 04 00: 95 * 2^21 + 47 * 2^14 + 4 * 2^7. Four such bytes hold at
    // most 2^28 - 1.
    for (int shift = 21; shift >= 0; shift -= 7)
        header.append(static_cast<char>((size >> shift) & 0x7f));
    return header;
}

// A PNG with an extra ancillary chunk of the given size after IHDR, checksums correct.
QByteArray png_with_private_chunk(qsizetype chunk_size)
{
    const QByteArray png = picture_bytes(16, 16, "PNG");
    QByteArray chunk;
    const auto size = static_cast<quint32>(chunk_size);
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.append(static_cast<char>((size >> shift) & 0xff));
    // Lower case in the first letter marks a chunk as ancillary, so a decoder that does not know
    // it may skip it and still show the picture. The type belongs to the body because the checksum
    // covers type and data, while the length field counts the data alone.
    QByteArray body = QByteArray("prVt") + QByteArray(chunk_size, 'x');
    // CRC-32 as PNG defines it.
    quint32 crc = 0xffffffffu;
    // Bits are taken lowest first, which is why the polynomial appears in its reversed form and
    // the register shifts right. The cast to unsigned keeps a byte above 0x7f from being
    // sign-extended into the upper bits.
    for (const char byte : body) {
        crc ^= static_cast<unsigned char>(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }
    crc ^= 0xffffffffu;
    chunk += body;
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.append(static_cast<char>((crc >> shift) & 0xff));
    // Signature (8), then length, type and checksum of IHDR (12) and its data (13): the new chunk
    // starts at offset 33. IHDR has to stay the first chunk.
    const qsizetype after_ihdr = 8 + 12 + 13;
    return png.left(after_ihdr) + chunk + png.mid(after_ihdr);
}

// A PNG whose header claims the given size (checksum recomputed), followed by the rest of a real PNG.
QByteArray png_claiming_size(quint32 width, quint32 height)
{
    QByteArray png = picture_bytes(8, 8, "PNG");
    for (int i = 0; i < 4; ++i) {
        // The IHDR data begins at 16, behind the signature (8), the length (4) and the type (4);
        // width comes first, then height. 100000 is written as 00 01 86 a0.
        png[16 + i] = static_cast<char>((width >> (24 - 8 * i)) & 0xff);
        png[20 + i] = static_cast<char>((height >> (24 - 8 * i)) & 0xff);
    }
    quint32 crc = 0xffffffffu;
    // Covers type and data of IHDR, offsets 12 to 28, and the result goes to offset 29. With a
    // matching checksum the picture cannot be refused for a damaged header, so the claimed size
    // itself reaches the check.
    for (qsizetype i = 12; i < 12 + 4 + 13; ++i) {
        crc ^= static_cast<unsigned char>(png[i]);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xedb88320u ^ (crc >> 1) : crc >> 1;
    }
    crc ^= 0xffffffffu;
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xff);
    return png;
}

} // namespace

// ---- get_tags ----

struct TagsCase {
    // Serves as trace label and as folder name, so it must be unique and valid in a path.
    const char* name;
    // Returns false when the tag could not be written, which the test turns into a failed setup
    // rather than a wrong reading.
    std::function<bool(const QString& mp3)> prepare;
    SongTags expected;
};

// Takes lists because a text frame may hold several texts. An empty list stands for a text that
// this tag does not supply.
Id3Tag tag_of(int version, TextEncoding encoding, QStringList title, QStringList artist, QStringList album)
{
    Id3Tag tag;
    tag.version = version;
    tag.encoding = encoding;
    tag.title = std::move(title);
    tag.artist = std::move(artist);
    tag.album = std::move(album);
    return tag;
}

// What get_tags gives when a song supplies nothing: the title from the file name, and fixed words
// for the rest. A row may expect only one or two of these, since each text falls back by itself.
const SongTags DEFAULTS{QStringLiteral("曲 A"), QStringLiteral("Unknown Artist"),
                        QStringLiteral("Unknown Album")};
const SongTags JAPANESE{QStringLiteral("夜明けの歌"), QStringLiteral("山田 花子"), QStringLiteral("四季")};

// The same texts in Shift_JIS, as older Japanese taggers wrote them into Latin-1 fields.
const QByteArray SJIS_TITLE("\x96\xe9\x96\xbe\x82\xaf\x82\xcc\x89\xcc");
const QByteArray SJIS_ARTIST("\x8e\x52\x93\x63\x20\x89\xd4\x8e\x71");
const QByteArray SJIS_ALBUM("\x8e\x6c\x8b\x47");
// "Aあいうえおかきくけこさしすせそ": 31 bytes, one more than an ID3v1 field holds.
const QByteArray SJIS_TOO_LONG("A\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9\x82\xab\x82\xad\x82\xaf"
                               "\x82\xb1\x82\xb3\x82\xb5\x82\xb7\x82\xb9\x82\xbb");

// Each character lies within Latin-1, so toLatin1() loses nothing; a character outside it would
// turn into a question mark.
const SongTags LATIN_1{QStringLiteral("Pokémon"), QStringLiteral("Motörhead"),
                       QStringLiteral("Les Misérables")};

QList<RawLatin1Frame> raw_frames(const QByteArray& title, const QByteArray& artist, const QByteArray& album)
{
    QList<RawLatin1Frame> frames;
    for (const RawLatin1Frame& frame :
         {RawLatin1Frame{"TIT2", title}, RawLatin1Frame{"TPE1", artist}, RawLatin1Frame{"TALB", album}}) {
        // Leaving out empty texts allows a tag with a single raw frame, so that it can stand
        // beside Unicode frames as in Utf16TitleBesideShiftJisArtist.
        if (!frame.bytes.isEmpty())
            frames.append(frame);
    }
    return frames;
}

Id3Tag legacy_tag(int version, const QByteArray& title, const QByteArray& artist, const QByteArray& album)
{
    Id3Tag tag;
    tag.version = version;
    tag.raw_latin1_frames = raw_frames(title, artist, album);
    return tag;
}

// The constants used in the rows have to be defined above: within a source file, namespace-scope
// objects are initialised from top to bottom. For the field cut through its last character the
// numbers are: 1 + 15 * 2 = 31 bytes, cut to 30, of which the A and 14 whole characters use 29;
// the 30th is half of the last one and must vanish.
const TagsCase TAGS_CASES[] = {
    TagsCase{"NoTagAtAll", [](const QString& mp3) { return strip_tags(mp3); }, DEFAULTS},
    TagsCase{"V24Utf8",
             [](const QString& mp3) {
                 // UTF-8 as a text encoding exists from ID3v2.4 on; the 2.3 and 2.2 rows use
                 // UTF-16 for the same texts.
                 return write_id3v2_tag(mp3, tag_of(4, TextEncoding::Utf8, {JAPANESE.title},
                                                    {JAPANESE.artist}, {JAPANESE.album}));
             },
             JAPANESE},
    TagsCase{"V23Utf16",
             [](const QString& mp3) {
                 return write_id3v2_tag(mp3, tag_of(3, TextEncoding::Utf16, {JAPANESE.title},
                                                    {JAPANESE.artist}, {JAPANESE.album}));
             },
             JAPANESE},
    TagsCase{"V22Utf16",
             [](const QString& mp3) {
                 return write_id3v2_tag(mp3, tag_of(2, TextEncoding::Utf16, {JAPANESE.title},
                                                    {JAPANESE.artist}, {JAPANESE.album}));
             },
             JAPANESE},
    TagsCase{"V22Latin1",
             [](const QString& mp3) {
                 return write_id3v2_tag(mp3, tag_of(2, TextEncoding::Latin1, {QStringLiteral("Café")},
                                                    {QStringLiteral("Zoë")}, {}));
             },
             {QStringLiteral("Café"), QStringLiteral("Zoë"), QStringLiteral("Unknown Album")}},
    TagsCase{"Id3v1Only",
             [](const QString& mp3) {
                 return write_id3v1_tag(mp3, QStringLiteral("Old Song "), QStringLiteral("Old Band"),
                                        QStringLiteral("Old Album"));
             },
             {QStringLiteral("Old Song"), QStringLiteral("Old Band"), QStringLiteral("Old Album")}},
    TagsCase{"Id3v1BesideAnId3v2TagWithoutIt",
             [](const QString& mp3) {
                 // Each text is looked up on its own: the title comes from the ID3v2 tag although
                 // the ID3v1 tag has one too, the artist from ID3v1, and the album from neither.
                 return write_id3v2_tag(
                            mp3, tag_of(3, TextEncoding::Utf16, {QStringLiteral("新しい題")}, {}, {})) &&
                        write_id3v1_tag(mp3, QStringLiteral("Old title"), QStringLiteral("Old Band"),
                                        QString(), true);
             },
             {QStringLiteral("新しい題"), QStringLiteral("Old Band"), QStringLiteral("Unknown Album")}},
    TagsCase{"FirstOfSeveralTextsTrimmed",
             [](const QString& mp3) {
                 // Full-width blank, blank, tab and line break all have to go from the ends. The
                 // second texts are ignored, not joined to the first.
                 return write_id3v2_tag(
                     mp3, tag_of(4, TextEncoding::Utf8,
                                 {IDEOGRAPHIC_SPACE + QStringLiteral(" 一番目\t"), QStringLiteral("二番目")},
                                 {QStringLiteral("A"), QStringLiteral("B")}, {QStringLiteral("\n盤 ")}));
             },
             {QStringLiteral("一番目"), QStringLiteral("A"), QStringLiteral("盤")}},
    TagsCase{"BlankTextsKeepTheirDefaults",
             [](const QString& mp3) {
                 return write_id3v2_tag(mp3,
                                        tag_of(4, TextEncoding::Utf16,
                                               {QStringLiteral("  ") + IDEOGRAPHIC_SPACE + IDEOGRAPHIC_SPACE},
                                               {QStringLiteral("Artist")}, {QString()}));
             },
             {QStringLiteral("曲 A"), QStringLiteral("Artist"), QStringLiteral("Unknown Album")}},
    TagsCase{"ShiftJisId3v1Only",
             [](const QString& mp3) { return write_raw_id3v1_tag(mp3, SJIS_TITLE, SJIS_ARTIST, SJIS_ALBUM); },
             JAPANESE},
    TagsCase{"ShiftJisInLatin1FramesOfId3v23",
             [](const QString& mp3) {
                 return write_id3v2_tag(mp3, legacy_tag(3, SJIS_TITLE, SJIS_ARTIST, SJIS_ALBUM));
             },
             JAPANESE},
    TagsCase{"ShiftJisInLatin1FramesOfId3v24",
             [](const QString& mp3) {
                 return write_id3v2_tag(mp3, legacy_tag(4, SJIS_TITLE, SJIS_ARTIST, SJIS_ALBUM));
             },
             JAPANESE},
    TagsCase{"Latin1AccentedTitlesInId3v23",
             [](const QString& mp3) {
                 return write_id3v2_tag(mp3, legacy_tag(3, LATIN_1.title.toLatin1(),
                                                        LATIN_1.artist.toLatin1(), LATIN_1.album.toLatin1()));
             },
             LATIN_1},
    TagsCase{"Latin1AccentedTitlesInId3v1",
             [](const QString& mp3) {
                 return write_id3v1_tag(mp3, QStringLiteral("Beyoncé"), QStringLiteral("Ça plane pour moi"),
                                        QStringLiteral("Él"));
             },
             {QStringLiteral("Beyoncé"), QStringLiteral("Ça plane pour moi"), QStringLiteral("Él")}},
    TagsCase{"Utf16TitleBesideShiftJisArtist",
             [](const QString& mp3) {
                 // The reading is chosen frame by frame: the Unicode title stays as it is while
                 // the artist beside it, in the same tag, is read as Shift_JIS.
                 Id3Tag tag = tag_of(3, TextEncoding::Utf16, {JAPANESE.title}, {}, {});
                 tag.raw_latin1_frames = raw_frames({}, SJIS_ARTIST, {});
                 return write_id3v2_tag(mp3, tag);
             },
             {JAPANESE.title, JAPANESE.artist, QStringLiteral("Unknown Album")}},
    // Unicode frames are taken as they are, even when they hold what looks like misread bytes.
    TagsCase{"UnicodeFramesAreNeverReadAgain",
             [](const QString& mp3) {
                 // fromLatin1 turns each Shift_JIS byte into one character, so the frame holds
                 // what a misread title looks like, but validly stored as Unicode. Reading it
                 // again would give the Japanese title; "Ã©" is the same trap for the UTF-8 bytes
                 // of é.
                 return write_id3v2_tag(mp3, tag_of(4, TextEncoding::Utf8, {QString::fromLatin1(SJIS_TITLE)},
                                                    {QStringLiteral("Ã©")}, {}));
             },
             {QString::fromLatin1(SJIS_TITLE), QStringLiteral("Ã©"), QStringLiteral("Unknown Album")}},
    TagsCase{"Utf16FrameIsNeverReadAgain",
             [](const QString& mp3) {
                 return write_id3v2_tag(
                     mp3, tag_of(3, TextEncoding::Utf16, {}, {QString::fromLatin1(SJIS_ARTIST)}, {}));
             },
             {QStringLiteral("曲 A"), QString::fromLatin1(SJIS_ARTIST), QStringLiteral("Unknown Album")}},
    // ID3v1 texts are read like ID3v2's: a broken double-byte character is Windows-1252 ("ƒ ƒX"),
    // and only bytes that are no character in any reading (Windows-1252's unassigned 0x81 in a
    // text that is no Shift_JIS) leave the default.
    TagsCase{"Id3v1TextsOfBrokenShiftJisReadAsWindows1252",
             [](const QString& mp3) {
                 // A Shift_JIS trail byte starts at 0x40, so 0x20 behind 0x81 or 0x83 breaks the
                 // pair. 0x83 still has a meaning in Windows-1252 and 0x81 has none, which is why
                 // one text is kept and the other gives way to the default.
                 return write_raw_id3v1_tag(mp3, "\x81\x20\x9a", "\x83\x20\x83\x58", "Old Album");
             },
             {QStringLiteral("曲 A"), QStringLiteral("ƒ ƒX"), QStringLiteral("Old Album")}},
    TagsCase{"Id3v1EuroSignIsKept",
             [](const QString& mp3) { return write_raw_id3v1_tag(mp3, "Song", "Band", "Price 5\x80"); },
             {QStringLiteral("Song"), QStringLiteral("Band"), QStringLiteral("Price 5€")}},
    TagsCase{
        "Id3v1FieldCutThroughItsLastCharacter",
        [](const QString& mp3) { return write_raw_id3v1_tag(mp3, SJIS_TOO_LONG, SJIS_ARTIST, {}); },
        {QStringLiteral("Aあいうえおかきくけこさしすせ"), JAPANESE.artist, QStringLiteral("Unknown Album")}},
    TagsCase{"ZeroByteFile", [](const QString& mp3) { return write_bytes(mp3, {}); }, DEFAULTS},
    TagsCase{
        "TextFileNamedMp3",
        [](const QString& mp3) { return write_bytes(mp3, QByteArray("just some notes\n").repeated(50)); },
        DEFAULTS},
    TagsCase{"HeaderClaimsHugeTag",
             [](const QString& mp3) {
                 // The file is about 10 kB while the header announces 200 MB; a reader that
                 // believed the header would look for data far past the end.
                 return write_bytes(mp3, id3_header_claiming(200'000'000) + QByteArray(10'000, '\x55'));
             },
             DEFAULTS}};

TEST_F(SongTagsTest, ReadsTheFirstTextTrimmedOrTheDefault)
{
    for (const TagsCase& c : TAGS_CASES) {
        SCOPED_TRACE(c.name);
        const QString mp3 = sample(QStringLiteral("%1/曲 A.mp3").arg(QLatin1String(c.name)));
        ASSERT_TRUE(c.prepare(mp3));
        EXPECT_EQ(get_tags(mp3), c.expected);
    }
}

// Texts of songs whose taggers wrote UTF-8 or a code page other than Shift_JIS into Latin-1 fields.
const SongTags NON_LATIN[] = {
    {QStringLiteral("テスト"), QStringLiteral("山田 花子"), QStringLiteral("夜明けの歌")},
    {QStringLiteral("Žižkovská noc"), QStringLiteral("Vlasta Třešňák"), QStringLiteral("Žižkov")},
    {QStringLiteral("Группа крови"), QStringLiteral("Кино"), QStringLiteral("Группа крови")},
    {QStringLiteral("사랑했지만"), QStringLiteral("김광석"), QStringLiteral("김광석 다시부르기")},
    {QStringLiteral("月亮代表我的心"), QStringLiteral("邓丽君"), QStringLiteral("邓丽君精选")},
    {QStringLiteral("月亮代表我的心"), QStringLiteral("鄧麗君"), QStringLiteral("鄧麗君精選")},
};

// An ID3v2.3 tag with the texts in the code page, in frames marked Latin-1.
Id3Tag coded_tag(const SongTags& texts, const char* code_page)
{
    // The panel test pairs the entries of NON_LATIN with code pages by index: 0 with UTF-8, 1 with
    // windows-1250, 2 with windows-1251, 3 with windows-949, 4 with GBK and 5 with windows-950.
    // Reordering the entries means changing its rows.
    return legacy_tag(3, legacy_bytes(texts.title, code_page), legacy_bytes(texts.artist, code_page),
                      legacy_bytes(texts.album, code_page));
}

bool write_coded_id3v1_tag(const QString& mp3, const SongTags& texts, const char* code_page)
{
    // Passes the bytes uncut. The two entries written this way stay below 30 bytes a field, so
    // they are expected back whole.
    return write_raw_id3v1_tag(mp3, legacy_bytes(texts.title, code_page),
                               legacy_bytes(texts.artist, code_page), legacy_bytes(texts.album, code_page));
}

// The panel of a song tagged by older software in any code page, or with UTF-8 in Latin-1
// fields, shows the same texts as the panel of its twin with Unicode tags.
TEST_F(SongTagsTest, LegacyTextsReachThePanelAsUnicodeTextsDo)
{
    struct PanelCase {
        const char* name;
        std::function<bool(const QString& mp3)> prepare;
        SongTags texts;
    };
    const PanelCase cases[] = {
        {"ShiftJisId3v1",
         [](const QString& mp3) { return write_raw_id3v1_tag(mp3, SJIS_TITLE, SJIS_ARTIST, SJIS_ALBUM); },
         JAPANESE},
        {"ShiftJisId3v23",
         [](const QString& mp3) {
             return write_id3v2_tag(mp3, legacy_tag(3, SJIS_TITLE, SJIS_ARTIST, SJIS_ALBUM));
         },
         JAPANESE},
        {"Latin1Id3v23",
         [](const QString& mp3) {
             return write_id3v2_tag(mp3, legacy_tag(3, LATIN_1.title.toLatin1(), LATIN_1.artist.toLatin1(),
                                                    LATIN_1.album.toLatin1()));
         },
         LATIN_1},
        {"Windows1252Id3v23",
         [](const QString& mp3) {
             // The bytes used here above 0x7f are control codes in ISO-8859-1 but typographic
             // marks, œ and € in Windows-1252, so this row fails if the Latin-1 mark of the frame
             // is taken literally.
             return write_id3v2_tag(
                 mp3, legacy_tag(3, "Don\x92t Stop \x93Heroes\x94", "Mon C\x9cur", "Price 5\x80"));
         },
         {QStringLiteral("Don’t Stop “Heroes”"), QStringLiteral("Mon Cœur"), QStringLiteral("Price 5€")}},
        {"Utf8Id3v23",
         [](const QString& mp3) { return write_id3v2_tag(mp3, coded_tag(NON_LATIN[0], "UTF-8")); },
         NON_LATIN[0]},
        {"Windows1250Id3v1",
         [](const QString& mp3) { return write_coded_id3v1_tag(mp3, NON_LATIN[1], "windows-1250"); },
         NON_LATIN[1]},
        {"Windows1251Id3v23",
         [](const QString& mp3) { return write_id3v2_tag(mp3, coded_tag(NON_LATIN[2], "windows-1251")); },
         NON_LATIN[2]},
        {"EucKrId3v23",
         [](const QString& mp3) { return write_id3v2_tag(mp3, coded_tag(NON_LATIN[3], "windows-949")); },
         NON_LATIN[3]},
        {"GbkId3v1", [](const QString& mp3) { return write_coded_id3v1_tag(mp3, NON_LATIN[4], "GBK"); },
         NON_LATIN[4]},
        {"Big5Id3v23",
         [](const QString& mp3) { return write_id3v2_tag(mp3, coded_tag(NON_LATIN[5], "windows-950")); },
         NON_LATIN[5]},
    };
    const QString cover = root.file(QStringLiteral("cover.png"));
    ASSERT_TRUE(write_picture(cover, 60, 40));
    for (const PanelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString legacy = sample(QStringLiteral("%1/legacy.mp3").arg(QLatin1String(c.name)));
        ASSERT_TRUE(c.prepare(legacy));
        const QString twin = sample(QStringLiteral("%1/twin.mp3").arg(QLatin1String(c.name)));
        ASSERT_TRUE(write_id3v2_tag(
            twin, tag_of(4, TextEncoding::Utf8, {c.texts.title}, {c.texts.artist}, {c.texts.album})));
        EXPECT_EQ(get_tags(legacy), c.texts);
        const QImage legacy_still(create_preview_image(legacy, cover, QStringLiteral("SD")));
        const QImage twin_still(create_preview_image(twin, cover, QStringLiteral("SD")));
        // Two null images compare equal, so without this check two failed stills would pass for a
        // match.
        ASSERT_FALSE(legacy_still.isNull());
        EXPECT_TRUE(legacy_still == twin_still);
    }
}

// Titles, artists and albums from real collections, each written by a Windows-1252 or a
// Shift_JIS tagger into Latin-1-marked ID3v2.3 frames, and into an ID3v1 tag where every text
// fits its 30 bytes, and read through the real reader.
struct CollectionCase {
    const char* title;
    const char* artist;
    const char* album;
    const char* code_page;
};

const char* const CP1252 = "windows-1252";
const char* const CP932 = "ibm-943_P15A-2003";

const CollectionCase COLLECTION[] = {
    // French
    {"Mon Cœur Qui Bat", "Édith Piaf", "L’Hymne à l’amour", CP1252},
    {"Ne me quitte pas", "Jacques Brel", "La Valse à Mille Temps", CP1252},
    {"Comme d’habitude", "Claude François", "Œuvres complètes", CP1252},
    // German
    {"Für Elise", "Ludwig van Beethoven", "Klaviermusik", CP1252},
    {"Tränen lügen nicht", "Michael Holm", "„Die großen Erfolge“", CP1252},
    {"Männer", "Herbert Grönemeyer", "4630 Bochum", CP1252},
    // Czech and Slovene
    {"Žena", "Karel Gott", "Zlatá kolekce", CP1252},
    {"Šumi gozd", "Slavko Avsenik", "Naša pesem", CP1252},
    // Nordic
    {"Hoppípolla", "Sigur Rós", "Takk…", CP1252},
    {"Jóga", "Björk", "Homogenic", CP1252},
    {"Mørketid", "Åge Aleksandersen", "Æ e trønder", CP1252},
    // English with typographic marks
    {"’Round Midnight", "Thelonious Monk", "Genius of Modern Music", CP1252},
    {"Part I—The Beginning", "The Orchestra", "Price 5€", CP1252},
    {"Don’t Stop “Heroes”", "Queen – Live", "Greatest Hits™", CP1252},
    {"It’s a Man’s Man’s World", "James Brown", "Live… at the Apollo", CP1252},
    // Japanese: kanji only, kana, mixed with ASCII, full-width Latin, one-kanji titles
    {"雪月花", "福山雅治", "伝言", CP932},
    {"ありがとう", "いきものがかり", "ハジマリノウタ", CP932},
    {"LOVEマシーン", "モーニング娘。", "3rd -LOVE paradise-", CP932},
    {"夜空ノムコウ", "SMAP", "ＴＨＥ ＢＥＳＴ", CP932},
    {"愛", "美空ひばり", "不死鳥", CP932},
    {"雨", "森高千里", "ペパーランド", CP932},
    {"桜", "コブクロ", "ALL SINGLES BEST", CP932},
    {"Tシャツに口紅", "ラッツ＆スター", "SOUL VACATION", CP932},
};

TEST_F(SongTagsTest, RealCollectionsReadAsTheirTaggersWroteThem)
{
    int row = 0;
    for (const CollectionCase& c : COLLECTION) {
        const SongTags expected{QString::fromUtf8(c.title), QString::fromUtf8(c.artist),
                                QString::fromUtf8(c.album)};
        SCOPED_TRACE(expected.title.toStdString());
        const QByteArray title = legacy_bytes(expected.title, c.code_page);
        const QByteArray artist = legacy_bytes(expected.artist, c.code_page);
        const QByteArray album = legacy_bytes(expected.album, c.code_page);
        ASSERT_FALSE(title.isEmpty() || artist.isEmpty() || album.isEmpty());
        ++row;

        const QString id3v2 = sample(QStringLiteral("row%1/v2.mp3").arg(row));
        ASSERT_TRUE(write_id3v2_tag(id3v2, legacy_tag(3, title, artist, album)));
        EXPECT_EQ(get_tags(id3v2), expected);

        // An ID3v1 field would cut a longer text, and the row expects its texts whole.
        if (title.size() <= 30 && artist.size() <= 30 && album.size() <= 30) {
            const QString id3v1 = sample(QStringLiteral("row%1/v1.mp3").arg(row));
            ASSERT_TRUE(write_raw_id3v1_tag(id3v1, title, artist, album));
            EXPECT_EQ(get_tags(id3v1), expected);
        }
    }
}

TEST_F(SongTagsTest, MissingFileGivesTheDefaults)
{
    // The file is not created. get_tags does not report an error but still takes the title from
    // the name it was given.
    EXPECT_EQ(get_tags(root.file(QStringLiteral("曲 A.mp3"))), DEFAULTS);
}

// ---- extract_embedded_cover ----

struct CoverCase {
    const char* name;
    int version;
    QList<TagPicture> pictures;
    int expected_picture; // index into pictures, or -1 for no result
    const char* expected_extension;
};

// Made to differ in size, colour or format, so a byte comparison tells which picture of a tag was
// taken.
const QByteArray PNG = picture_bytes(40, 30, "PNG", Qt::red);
const QByteArray JPEG = picture_bytes(40, 30, "JPEG", Qt::green);
const QByteArray JPEG_2 = picture_bytes(20, 20, "JPEG", Qt::blue);
const QByteArray GIF =
    QByteArray("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00\x00\x00\x00,"
               "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
               42);
// 26 is 4 for WEBP, 8 for the chunk header, 13 for its data and 1 padding byte, as RIFF fills odd
// chunks up to an even length. The length argument is needed because of the zero bytes.
const QByteArray WEBP = QByteArray(
    "RIFF\x1a\x00\x00\x00WEBPVP8L\x0d\x00\x00\x00\x2f\x00\x00\x00\x10\x07\x10\x11\x11\x88\x88\xfe\x07\x00",
    34); // a RIFF of 26 bytes after its 8-byte header
const QString MIME_JPEG = QStringLiteral("image/jpeg");
const QString MIME_PNG = QStringLiteral("image/png");

// The rows fix these rules: a front cover goes before other pictures, and among equals the first
// one wins. The MIME type, without regard to case or parameters, chooses the extension even if the
// data says otherwise, and the data decides only where the type is empty. The data itself must be
// an intact PNG or JPEG, so a GIF labelled as PNG yields nothing. Cutting 20 bytes off the PNG
// takes away its closing 12-byte IEND chunk and part of the chunk before.
const CoverCase COVER_CASES[] = {
    CoverCase{"FrontCoverWinsOverAnEarlierPicture",
              4,
              {{PICTURE_OTHER, MIME_PNG, PNG, {}}, {PICTURE_FRONT_COVER, MIME_JPEG, JPEG, {}}},
              1,
              ".jpg"},
    CoverCase{"WithoutFrontCoverTheFirstPicture",
              3,
              {{PICTURE_BACK_COVER, MIME_JPEG, JPEG, {}}, {PICTURE_OTHER, MIME_PNG, PNG, {}}},
              0,
              ".jpg"},
    CoverCase{"FirstOfTwoFrontCovers",
              4,
              {{PICTURE_FRONT_COVER, MIME_JPEG, JPEG_2, {}}, {PICTURE_FRONT_COVER, MIME_JPEG, JPEG, {}}},
              0,
              ".jpg"},
    CoverCase{"EmptyMimeTypeJpegData", 4, {{PICTURE_FRONT_COVER, QString(), JPEG, {}}}, 0, ".jpg"},
    CoverCase{"EmptyMimeTypePngData", 3, {{PICTURE_FRONT_COVER, QString(), PNG, {}}}, 0, ".png"},
    CoverCase{"MimeTypeDecidesOverData", 4, {{PICTURE_FRONT_COVER, MIME_PNG, JPEG, {}}}, 0, ".png"},
    CoverCase{"MimeTypeWithParameters",
              3,
              {{PICTURE_FRONT_COVER, QStringLiteral("IMAGE/JPEG;charset=ISO-8859-1"), JPEG, {}}},
              0,
              ".jpg"},
    CoverCase{"MimeTypeJpg", 4, {{PICTURE_FRONT_COVER, QStringLiteral("image/jpg"), JPEG, {}}}, 0, ".jpg"},
    CoverCase{"Id3v22Picture",
              2,
              {{PICTURE_OTHER, MIME_PNG, PNG, {}}, {PICTURE_FRONT_COVER, MIME_JPEG, JPEG, {}}},
              1,
              ".jpg"},
    CoverCase{"GifIsRefused", 4, {{PICTURE_FRONT_COVER, QStringLiteral("image/gif"), GIF, {}}}, -1, ""},
    CoverCase{"GifLabelledPngIsRefused", 4, {{PICTURE_FRONT_COVER, MIME_PNG, GIF, {}}}, -1, ""},
    CoverCase{"WebpIsRefused", 3, {{PICTURE_FRONT_COVER, QStringLiteral("image/webp"), WEBP, {}}}, -1, ""},
    CoverCase{"EmptyPictureData", 4, {{PICTURE_FRONT_COVER, MIME_JPEG, QByteArray(), {}}}, -1, ""},
    CoverCase{"TruncatedPng", 4, {{PICTURE_FRONT_COVER, MIME_PNG, PNG.left(PNG.size() - 20), {}}}, -1, ""},
    CoverCase{"PngCutAfterItsHeader", 4, {{PICTURE_FRONT_COVER, MIME_PNG, PNG.left(40), {}}}, -1, ""},
    CoverCase{
        "TruncatedJpeg", 3, {{PICTURE_FRONT_COVER, MIME_JPEG, JPEG.left(JPEG.size() - 10), {}}}, -1, ""},
    CoverCase{"JpegCutInItsHeaders", 4, {{PICTURE_FRONT_COVER, MIME_JPEG, JPEG.left(300), {}}}, -1, ""},
    CoverCase{"DamagedPngChecksum",
              4,
              {{PICTURE_FRONT_COVER, MIME_PNG, QByteArray(PNG).replace(PNG.size() - 20, 1, "\x01"), {}}},
              -1,
              ""},
    CoverCase{"AbsurdPixelCount",
              4,
              {{PICTURE_FRONT_COVER, MIME_PNG, png_claiming_size(100000, 100000), {}}},
              -1,
              ""}};

// Every case gets its own work area, so that each can show exactly what it left there.
TEST_F(SongTagsTest, WritesTheChosenPictureByteForByte)
{
    for (const CoverCase& c : COVER_CASES) {
        SCOPED_TRACE(c.name);
        set_temp_directory(root.file(QLatin1String(c.name)));
        const QString mp3 = sample(QStringLiteral("%1/曲 A.mp3").arg(QLatin1String(c.name)));
        Id3Tag tag;
        tag.version = c.version;
        tag.pictures = c.pictures;
        ASSERT_TRUE(write_id3v2_tag(mp3, tag));

        const std::optional<QString> cover = extract_embedded_cover(mp3);
        if (c.expected_picture < 0) {
            EXPECT_FALSE(cover.has_value()) << cover.value_or(QString()).toStdString();
            EXPECT_TRUE(work_area_files().isEmpty()) << work_area_files().join(u' ').toStdString();
            continue;
        }
        ASSERT_TRUE(cover.has_value());
        const QString extension = QString::fromLatin1(c.expected_extension);
        // The name holds a hash of the song's path, so songs with the same file name in different
        // folders, as in this table, get cover names of their own.
        EXPECT_EQ(*cover, embedded_cover_path(mp3, extension));
        EXPECT_EQ(QFileInfo(*cover).fileName(),
                  QStringLiteral("embedded_cover_%1%2").arg(path_hash(mp3), extension));
        // The picture is copied, not encoded again, even where the extension does not match the
        // data.
        EXPECT_EQ(read_bytes(*cover), c.pictures[c.expected_picture].data);
        EXPECT_EQ(work_area_files(), QStringList{QFileInfo(*cover).fileName()});
    }
}

TEST_F(SongTagsTest, NoTagOrUnreadableFileGivesNoCover)
{
    const QString no_tag = sample(QStringLiteral("plain.mp3"));
    ASSERT_TRUE(strip_tags(no_tag));
    const QString texts_only = sample(QStringLiteral("texts.mp3"));
    ASSERT_TRUE(write_id3v2_tag(texts_only, tag_of(4, TextEncoding::Utf8, {QStringLiteral("t")}, {}, {})));
    const QString empty = root.file(QStringLiteral("empty.mp3"));
    ASSERT_TRUE(write_bytes(empty, {}));
    const QString huge_claim = root.file(QStringLiteral("claim.mp3"));
    ASSERT_TRUE(write_bytes(huge_claim, id3_header_claiming(200'000'000) + QByteArray(10'000, '\x55')));
    const QString folder = root.file(QStringLiteral("folder.mp3"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A named pipe would block a reader that opened it.
    const QString pipe = root.file(QStringLiteral("pipe.mp3"));
#ifndef Q_OS_WIN // no named pipes in the file system
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // get_tags has to return as well, with the default title, instead of waiting for a writer on
    // the pipe.
    EXPECT_EQ(get_tags(pipe).title, QStringLiteral("pipe"));
#endif

    // On Windows the pipe was not made, so its path is simply one more missing file there.
    for (const QString& mp3 :
         {no_tag, texts_only, empty, huge_claim, folder, pipe, root.file(QStringLiteral("gone.mp3"))})
        EXPECT_FALSE(extract_embedded_cover(mp3).has_value()) << mp3.toStdString();
    EXPECT_TRUE(work_area_files().isEmpty());
}

TEST_F(SongTagsTest, ShiftJisAlbumKeepsItsPicture)
{
    const QString mp3 = sample();
    Id3Tag tag = legacy_tag(3, SJIS_TITLE, {}, SJIS_ALBUM);
    tag.pictures = {{PICTURE_FRONT_COVER, MIME_JPEG, JPEG, {}}};
    ASSERT_TRUE(write_id3v2_tag(mp3, tag));
    EXPECT_EQ(get_tags(mp3), (SongTags{JAPANESE.title, QStringLiteral("Unknown Artist"), JAPANESE.album}));
    const std::optional<QString> cover = extract_embedded_cover(mp3);
    ASSERT_TRUE(cover.has_value());
    EXPECT_EQ(read_bytes(*cover), JPEG);
}

// Puts the permissions of a file or folder back when the test ends, so that it can be removed.
class PermissionsRestorer {
public:
    // saved_ is read through path_, so path_ must stay declared first: members are initialised in
    // the order of their declaration.
    explicit PermissionsRestorer(QString path) : path_(std::move(path)), saved_(QFile::permissions(path_)) {}
    ~PermissionsRestorer() { QFile::setPermissions(path_, saved_); }

private:
    QString path_;
    QFileDevice::Permissions saved_;
};

// Songs are only ever read: a read-only song in a read-only folder gives the same texts, picture
// and length as a writable one, and no reader opens the song for writing (a read-only medium or
// a protected folder would refuse or report it).
TEST_F(SongTagsTest, SongsAreOpenedForReadingOnly)
{
    Id3Tag tag = legacy_tag(3, SJIS_TITLE, SJIS_ARTIST, SJIS_ALBUM);
    tag.pictures = {{PICTURE_FRONT_COVER, MIME_JPEG, JPEG, {}}};
    const QString writable = sample(QStringLiteral("writable/曲 A.mp3"));
    ASSERT_TRUE(write_id3v2_tag(writable, tag));
    const QString read_only = sample(QStringLiteral("read-only/曲 A.mp3"));
    ASSERT_TRUE(write_id3v2_tag(read_only, tag));
    // Both are created before the permissions change, so they hold the original ones, and their
    // destructors run even if an ASSERT leaves the test early. The fixture removes the folder only
    // afterwards.
    const PermissionsRestorer file_restorer(read_only);
    const PermissionsRestorer folder_restorer(QFileInfo(read_only).path());
    ASSERT_TRUE(QFile::setPermissions(read_only, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    // The folder keeps its execute bits, without which the song inside could not be reached.
    ASSERT_TRUE(QFile::setPermissions(QFileInfo(read_only).path(), QFile::ReadOwner | QFile::ExeOwner |
                                                                       QFile::ReadGroup | QFile::ExeGroup |
                                                                       QFile::ReadOther | QFile::ExeOther));
#ifdef Q_OS_LINUX
    // The kernel tells each close of the song and whether that open could write.
    const int watcher = ::inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watcher, 0);
    // The watch begins after the permissions are set, since IN_ATTRIB would count that change as a
    // write. It sees how the song was opened even where permission bits would not stop a writer,
    // as for root.
    ASSERT_GE(::inotify_add_watch(watcher, QFile::encodeName(read_only).constData(),
                                  IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MODIFY | IN_ATTRIB),
              0);
#endif

    EXPECT_EQ(get_tags(read_only), JAPANESE);
    EXPECT_EQ(get_tags(read_only), get_tags(writable));
    EXPECT_GT(song_length_ms(read_only), 0);
    EXPECT_EQ(song_length_ms(read_only), song_length_ms(writable));
    const std::optional<QString> cover = extract_embedded_cover(read_only);
    ASSERT_TRUE(cover.has_value());
    EXPECT_EQ(read_bytes(*cover), JPEG);

#ifdef Q_OS_LINUX
    int closed_after_reading = 0;
    int written = 0;
    alignas(inotify_event) char events[4096];
    // The descriptor does not block, so read() returns -1 once the queue is empty and the loop
    // ends.
    for (ssize_t size; (size = ::read(watcher, events, sizeof events)) > 0;) {
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            closed_after_reading += (event->mask & IN_CLOSE_NOWRITE) ? 1 : 0;
            // IN_CLOSE_WRITE arrives for a file opened for writing even if nothing was written to
            // it.
            written += (event->mask & (IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB)) ? 1 : 0;
            // An event is followed by len bytes of name, so the step can vary from one to the
            // next.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watcher);
    EXPECT_GT(closed_after_reading, 0); // the kernel merges closes that follow each other
    EXPECT_EQ(written, 0);
#endif
}

TEST_F(SongTagsTest, LargePictureIsExtractedWhole)
{
    const QString mp3 = sample();
    // Only 16 by 16 pixels, but 30 MiB of extra chunk: the file becomes 31,457,292 bytes longer
    // than the plain PNG, the last 12 being length, type and checksum.
    const QByteArray big = png_with_private_chunk(30 * 1024 * 1024);
    ASSERT_TRUE(embed_cover(mp3, big, QStringLiteral("image/png")));
    const std::optional<QString> cover = extract_embedded_cover(mp3);
    ASSERT_TRUE(cover.has_value());
    EXPECT_EQ(QFileInfo(*cover).size(), big.size());
    // EXPECT_TRUE on the comparison keeps a mismatch from printing both 30 MiB arrays.
    EXPECT_TRUE(read_bytes(*cover) == big);
}

TEST_F(SongTagsTest, SecondExtractionReplacesTheFirstUnderTheSameName)
{
    const QString mp3 = sample();
    ASSERT_TRUE(embed_cover(mp3, JPEG));
    const std::optional<QString> first = extract_embedded_cover(mp3);
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(embed_cover(mp3, JPEG_2));
    const std::optional<QString> second = extract_embedded_cover(mp3);
    ASSERT_TRUE(second.has_value());
    // The path depends on the song and the extension, so the file named by first now holds the new
    // picture.
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(read_bytes(*second), JPEG_2);
}

TEST_F(SongTagsTest, DamagedPictureRemovesAnEarlierCopy)
{
    const QString mp3 = sample();
    ASSERT_TRUE(embed_cover(mp3, JPEG));
    ASSERT_TRUE(extract_embedded_cover(mp3).has_value());
    // Half a JPEG fails the check. The copy from the first extraction has to go too, or the old
    // cover could be taken for the song's present one.
    ASSERT_TRUE(embed_cover(mp3, JPEG.left(JPEG.size() / 2)));
    EXPECT_FALSE(extract_embedded_cover(mp3).has_value());
    EXPECT_TRUE(work_area_files().isEmpty());
}

TEST_F(SongTagsTest, WorkAreaThatCannotBeCreatedIsAGeneralError)
{
    const QString mp3 = sample();
    ASSERT_TRUE(embed_cover(mp3, JPEG));
    // A file where a parent folder is needed makes creating the work area fail whatever the user's
    // rights are.
    const QString blocker = root.file(QStringLiteral("blocker"));
    ASSERT_TRUE(write_bytes(blocker, "a file, not a folder"));
    set_temp_directory(QDir(blocker).filePath(QStringLiteral("out")));
    EXPECT_THROW(extract_embedded_cover(mp3), FileSystemError);
}

TEST(PictureCheckTest, AcceptsWholePicturesOnly)
{
    EXPECT_TRUE(is_intact_picture_data(PNG.constData(), PNG.size()));
    EXPECT_TRUE(is_intact_picture_data(JPEG.constData(), JPEG.size()));
    // A progressive JPEG stores the picture in several scans, so a cut may leave a complete first
    // scan behind; the check must still refuse it.
    const QByteArray progressive = [] {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "JPEG");
        writer.setProgressiveScanWrite(true);
        writer.write(image);
        return bytes;
    }();
    EXPECT_TRUE(is_intact_picture_data(progressive.constData(), progressive.size()));
    // Every cut that loses picture data is refused, wherever it falls; a JPEG that lost only its
    // end marker (two bytes) is whole, as every viewer reads it.
    for (const QByteArray& whole : {PNG, JPEG, progressive}) {
        const bool is_jpeg = whole.startsWith("\xff\xd8");
        // The two cuts next to the end are listed by hand because the steps of 7 stop short of
        // them. For a JPEG both count as intact, as they touch only the end marker; a PNG loses
        // part of its IEND checksum and is refused.
        QList<qsizetype> cuts{whole.size() - 2, whole.size() - 1};
        // Starts with 0, so empty input is tried as well.
        for (qsizetype cut = 0; cut < whole.size() - 2; cut += 7)
            cuts.append(cut);
        for (const qsizetype cut : cuts)
            EXPECT_EQ(is_intact_picture_data(whole.constData(), cut), is_jpeg && cut >= whole.size() - 2)
                << cut;
    }
    // The format limit holds in the check itself, apart from the MIME type of a tag.
    EXPECT_FALSE(is_intact_picture_data(GIF.constData(), GIF.size()));
    EXPECT_FALSE(is_intact_picture_data(WEBP.constData(), WEBP.size()));
}
