// Writes the fuzz targets' seed inputs, one folder per target, below the folder given: small
// files of every kind each parser meets, from the tests' own fixtures. The seeds kept in
// tests/fuzz/corpus were made with it (fuzz_seeds tests/fuzz/corpus).

#include "app/instance_message.h"
#include "support/damaged_pictures.h"
#include "support/fixtures.h"
#include "support/lock_files.h"
#include "support/tagging.h"

#include <QBuffer>
#include <QDir>
#include <QGuiApplication>
#include <QImageWriter>

#include <cstdio>

using namespace testing_support;

namespace {

QString root;

// The target's name is also its folder below root. A bare literal passed as bytes ends at its
// first zero byte, so seeds that hold zeros are built with an explicit length.
void seed(const char* target, const QString& name, const QByteArray& bytes)
{
    write_bytes(QDir(root).filePath(QString::fromLatin1(target) + QLatin1Char('/') + name), bytes);
}

QByteArray picture(const QImage& image, const char* format, bool progressive = false)
{
    // Only the progressive case needs a QImageWriter of its own, because the scan mode is a
    // setting of the writer.
    if (!progressive)
        return encoded_picture(image, format, 75);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

// Called once for each picture target, so both get the same set. All but the last seed come from
// one 40 by 30 picture, by encoding it differently or by altering the encoded bytes.
void pictures(const char* target)
{
    const QImage photo = photo_like_picture(40, 30);
    const QByteArray jpeg = picture(photo, "JPEG");
    const QByteArray png = picture(photo, "PNG");
    seed(target, QStringLiteral("baseline.jpg"), jpeg);
    seed(target, QStringLiteral("progressive.jpg"), picture(photo, "JPEG", true));
    seed(target, QStringLiteral("grey.jpg"), picture(photo.convertToFormat(QImage::Format_Grayscale8), "JPEG"));
    // Orientation 6 asks for a quarter turn clockwise on display, so the stored 40 by 30 is shown
    // as 30 by 40.
    seed(target, QStringLiteral("turned.jpg"), with_exif_orientation(jpeg, 6));
    // A JPEG closes with a two-byte marker, so this cut leaves the picture data itself whole.
    seed(target, QStringLiteral("no-end-marker.jpg"), jpeg.left(jpeg.size() - 2));
    // Multiplied first because 2 / 3 is 0 in integers; 900 bytes would be cut to 600.
    seed(target, QStringLiteral("truncated.jpg"), jpeg.left(jpeg.size() * 2 / 3));
    seed(target, QStringLiteral("overfull-huffman-table.jpg"), with_unused_overfull_huffman_table(jpeg));
    seed(target, QStringLiteral("rgb.png"), png);
    // The PNG writer picks its colour type and depth from the QImage format, so converting the
    // same picture is enough to get palette, 16-bit grey and alpha files.
    seed(target, QStringLiteral("palette.png"), picture(photo.convertToFormat(QImage::Format_Indexed8), "PNG"));
    seed(target, QStringLiteral("grey16.png"), picture(photo.convertToFormat(QImage::Format_Grayscale16), "PNG"));
    seed(target, QStringLiteral("rgba.png"), picture(photo.convertToFormat(QImage::Format_ARGB32), "PNG"));
    seed(target, QStringLiteral("truncated.png"), png.left(png.size() / 2));
    // These sides make 10,000,000,000 pixels, more than a 32-bit count can hold.
    seed(target, QStringLiteral("claims-100000.png"), png_claiming(100000, 100000));
}

void legacy_texts()
{
    // One real zero byte, at which the target splits its input into fields; the literal "\0" would
    // convert to an empty array and join the texts.
    const QByteArray sep(1, '\0');
    seed("legacy_text", QStringLiteral("shift-jis"), legacy_bytes(QStringLiteral("夜明けの歌"), "ibm-943_P15A-2003") + sep +
                                                  legacy_bytes(QStringLiteral("宇多田ヒカル"), "ibm-943_P15A-2003"));
    seed("legacy_text", QStringLiteral("windows-1252"),
         legacy_bytes(QStringLiteral("Mon Cœur Qui Bat"), "windows-1252") + sep +
             legacy_bytes(QStringLiteral("Don’t Stop “Heroes”"), "windows-1252"));
    seed("legacy_text", QStringLiteral("utf-8"), QStringLiteral("テスト").toUtf8() + sep + QStringLiteral("Ángel").toUtf8());
    // Fifteen kana of two bytes each come to exactly 30 bytes, the length at which the target
    // marks a field as MayBeCut. A shorter text would be taken as Complete.
    seed("legacy_text", QStringLiteral("cut-field"), legacy_bytes(QStringLiteral("あいうえおかきくけこさしすせそ"),
                                                                  "ibm-943_P15A-2003").left(30));
    seed("legacy_text", QStringLiteral("ascii"), QByteArray("Symphony No. 9") + sep + "Karajan" + sep + "DG");
}

// The untagged plain.mp3 is a seed itself and also the base of the others: its bytes are read once
// and each variant is a fresh copy, so no tag carries over from one seed to the next.
void songs()
{
    const QString mp3 = QDir(root).filePath(QStringLiteral("song_tags/plain.mp3"));
    QDir().mkpath(QFileInfo(mp3).path());
    make_mp3(mp3, 0.05);
    strip_tags(mp3);
    const QByteArray plain = read_bytes(mp3);
    const QByteArray jpeg = picture(photo_like_picture(16, 12), "JPEG");
    const auto tagged = [&](const QString& name, const Id3Tag& tag) {
        const QString path = QDir(root).filePath(QStringLiteral("song_tags/") + name);
        write_bytes(path, plain);
        write_id3v2_tag(path, tag);
    };
    Id3Tag unicode;
    unicode.title = {QStringLiteral("夜明け")};
    unicode.artist = {QStringLiteral("歌手")};
    unicode.pictures = {{PICTURE_FRONT_COVER, QStringLiteral("image/jpeg"), jpeg, {}}};
    tagged(QStringLiteral("utf16-and-picture.mp3"), unicode);
    Id3Tag latin1;
    latin1.version = 3;
    latin1.encoding = TextEncoding::Latin1;
    // The title and the artist use different code pages under the same Latin-1 mark, so no single
    // encoding chosen for the whole file reads both as they were written.
    latin1.raw_latin1_frames = {{"TIT2", legacy_bytes(QStringLiteral("テスト曲"), "ibm-943_P15A-2003")},
                                {"TPE1", legacy_bytes(QStringLiteral("Žena"), "windows-1252")}};
    tagged(QStringLiteral("latin1-frames.mp3"), latin1);
    Id3Tag old;
    old.version = 2;
    old.title = {QStringLiteral("v2.2")};
    old.pictures = {{PICTURE_OTHER, QString(), jpeg, {}}};
    tagged(QStringLiteral("id3v2.2.mp3"), old);
    Id3Tag numbered;
    numbered.title = {QStringLiteral("Disc two, track three")};
    numbered.raw_latin1_frames = {{"TRCK", "3/12"}, {"TPOS", "2/2"}};
    tagged(QStringLiteral("track-and-disc.mp3"), numbered);
    // Written without the helper above, which would add an ID3v2 tag; here the ID3v1 fields are
    // the only source of text. The euro sign exists in windows-1252 but not in Latin-1.
    const QString v1 = QDir(root).filePath(QStringLiteral("song_tags/id3v1.mp3"));
    write_bytes(v1, plain);
    write_raw_id3v1_tag(v1, legacy_bytes(QStringLiteral("Price 5€"), "windows-1252"), "Artist", "Album");
}

void ffmpeg_output()
{
    // The target takes its piece size from the first byte and still feeds that byte to the parser.
    // '@' is 64, so this text arrives in pieces of 65 bytes, cut in the middle of lines; a seed
    // that starts with 'f' (102) arrives in pieces of 103.
    seed("ffmpeg_output", QStringLiteral("progress"),
         "@frame=12\nfps=24.5\nstream_0_0_q=28.0\nbitrate= 120.4kbits/s\ntotal_size=48\nout_time_us=400000\n"
         "out_time_ms=400000\nout_time=00:00:00.400000\ndup_frames=0\ndrop_frames=0\nspeed=1.2x\nprogress=continue\n"
         "frame=30\nprogress=end\n");
    // N/A is no number, while the long negative value still fits in a qint64 and so can parse; the
    // target traps if the final out_time_us is negative.
    seed("ffmpeg_output", QStringLiteral("album-progress"),
         "frame=0\nout_time_us=N/A\nprogress=continue\nframe=45\nout_time_us=-9223372036854775807\n"
         "out_time_us=1500000\nprogress=continue\nframe=90\nout_time_us=3012000\nprogress=end\n");
    seed("ffmpeg_output", QStringLiteral("version"),
         "ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024 the FFmpeg developers\n  built with gcc 12\n");
    // The line break inside the file name makes a line that looks like progress. Both "\r\n" and a
    // lone "\r" occur because the target traps on a carriage return left in the text read back.
    seed("ffmpeg_output", QStringLiteral("log"),
         "Input #2, mp3, from '/music/a\nframe=99999999.mp3':\r\n  Metadata:\n    title           : 曲\n"
         "frame=   30 fps=0.0 q=28.0 size=       0kB time=00:00:01.00 bitrate=   0.0kbits/s\r"
         "[mp4 @ 0x55] Starting second pass: moving the moov atom to the beginning of the file\n");
}

void album_orders()
{
    // Each line serves as file name and track, and the next line as its disc, so "3" gets its disc
    // from "3/12". The final newline adds an empty line, whose disc comes from the first. 1234567
    // lies above the 999999 the target accepts as a parsed number.
    seed("album_order", QStringLiteral("numbers"),
         "3\n3/12\n 03 \n\xef\xbc\x90\xef\xbc\x97\n0\nA1\n3a\n/12\n-1\n1234567\n1.5\n");
    // Plain text order would put 10 before 2, and "01 x" and "1 x" differ only in a leading zero.
    // The long run of zeros has more digits than a 64-bit number, though its value is 1.
    seed("album_order", QStringLiteral("names"),
         "2.mp3\n10.mp3\nTrack 2.mp3\ntrack 10.mp3\ntrack9b.mp3\n01 x.mp3\n1 x.mp3\n\xef\xbc\x92.mp3\n"
         "\xef\xbc\x91\xef\xbc\x90.mp3\n00000000000000000000000001.mp3\n\xff\xfe.mp3\n");
}

void mp4s()
{
    seed("mp4_check", QStringLiteral("tiny.mp4"), tiny_mp4());
    // A 32-bit size of 1 means that the real size follows the type as 64 bits: 0x18 is 24, the 16
    // header bytes and the 8 of content.
    seed("mp4_check", QStringLiteral("large-box.mp4"),
         tiny_mp4() + QByteArray("\x00\x00\x00\x01mdat\x00\x00\x00\x00\x00\x00\x00\x18", 16) + QByteArray(8, 'x'));
    // A size of 0 means that the box runs to the end of the file.
    seed("mp4_check", QStringLiteral("to-the-end.mp4"), tiny_mp4() + QByteArray("\x00\x00\x00\x00mdat", 8) + "data");
    seed("mp4_check", QStringLiteral("cut.mp4"), tiny_mp4().left(13));
}

void names()
{
    // Several pictures share the base name of Song.mp3 up to case, so they compete in the look-up.
    // ".png", "cover." and "Track.mp3.jpg" try the split, whose two parts must join to the name
    // again.
    seed("cover_names", QStringLiteral("folder"),
         "Song.mp3\nsong.JPG\nSONG.jpeg\nsong.png\nCover.JPEG\ncover.png\nfolder.jpg\nalbum art.jpg\n.png\ncover.\n"
         "Track.mp3.jpg\nStraße.mp3\nstrasse.jpg\n\xe6\x9b\xb2.mp3\n\xe6\x9b\xb2.png\n\xe3\x80\x80 spaced .jpg\n\xff\xfe.jpg\n");
}

void locks()
{
    seed("lock_file", QStringLiteral("this-machine"), lock_of_this_machine(ended_process_id()));
    seed("lock_file", QStringLiteral("other-machine"), lock_of_another_machine(1));
    seed("lock_file", QStringLiteral("other-host-without-ids"), lock_of_another_host_without_ids(1));
    // A negative number stands where a lock file has its process id, and the lines after it are
    // empty.
    seed("lock_file", QStringLiteral("garbage"), QByteArray("-5\n\n\n"));
}

void instance_messages()
{
    seed("instance_message", QStringLiteral("two-paths"),
         paths_message_data({QStringLiteral("C:/Users/花子/Music/曲 one.mp3"), QStringLiteral("C:/Users/花子/Music/Album")}));
    seed("instance_message", QStringLiteral("one-path"), paths_message_data({QStringLiteral("/home/user/Song.mp3")}));
    // Zero units at both ends and an empty path in the middle: whatever paths are read from this
    // must come back equal after being packed and read again.
    seed("instance_message", QStringLiteral("empty-parts"),
         QByteArray(2, '\0') + paths_message_data({QStringLiteral("a.mp3"), QString(), QStringLiteral("b.mp3")}) +
             QByteArray(2, '\0'));
    // As little-endian UTF-16 this is a high surrogate without its partner, then a slash.
    seed("instance_message", QStringLiteral("lone-surrogate"), QByteArray("\x00\xd8\x2f\x00", 4));
    // Three bytes leave one over after the last whole 16-bit unit.
    seed("instance_message", QStringLiteral("odd-length"), QByteArray("abc"));
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds FOLDER\n");
        return 2;
    }
    // Has to come before the calls below, which build every path from root. They do not depend on
    // each other's output, so their order is free.
    root = QFile::decodeName(argv[1]);
    pictures("picture_check");
    pictures("picture_rows");
    legacy_texts();
    songs();
    album_orders();
    ffmpeg_output();
    mp4s();
    names();
    locks();
    instance_messages();
    return 0;
}
