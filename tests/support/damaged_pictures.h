#pragma once

// Covers that a conversion must refuse before FFmpeg starts, and JPEGs with an orientation tag,
// all made at test time.

#include <QByteArray>
#include <vector>

namespace testing_support {

// A complete, valid PNG of one colour (8-bit RGB). The deflate stream is one compressed row
// repeated, so even a 20,000 x 20,000 picture is made in a moment and never exists in memory.
QByteArray one_colour_png(int width, int height);

// A well-formed PNG whose header claims width x height but whose data holds one row.
QByteArray png_claiming(quint32 width, quint32 height);

// The JPEG with its EXIF orientation tag (1 to 8) set, as cameras write it.
QByteArray with_exif_orientation(const QByteArray& jpeg, int orientation);

// The JPEG with a Huffman table that no scan uses, whose code counts claim more codes of one bit
// than there can be (255 instead of at most 2), and with stray bytes before its end marker, so that
// libjpeg warns and the cover is looked at more closely (libjpeg itself never builds that table):
// the picture that once made the cover check write past its tables.
QByteArray with_unused_overfull_huffman_table(const QByteArray& jpeg);

struct DamagedPicture {
    const char* name; // file name, extension included
    QByteArray bytes;
};

// Each way in which a JPEG or PNG cover can be damaged or too large, made from small pictures
// of noise. The first ones are damage that FFmpeg reports too; the last ones are refused for
// their size alone (see is_refused_for_size).
std::vector<DamagedPicture> damaged_pictures();

// Whether damaged_pictures() holds the picture for its size rather than for damage to its data.
bool is_refused_for_size(const DamagedPicture& picture);

struct PictureOddity {
    const char* name; // file name, extension included
    QByteArray bytes;
    QByteArray original; // the clean picture it was made from, with the same pixels
};

// JPEGs and PNGs with oddities that every viewer and FFmpeg read past, as ordinary cameras,
// phones and editors write them, each made from a small picture of noise.
std::vector<PictureOddity> harmless_picture_oddities();

} // namespace testing_support
