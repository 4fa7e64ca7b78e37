#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

namespace converter {

enum class PictureFormat { Unknown, Png, Jpeg };

// The format announced by the leading bytes (PNG or JPEG signature).
PictureFormat sniff_picture_format(const QByteArray& leading_bytes);

// Largest picture accepted, in pixels: 8192 x 8192. Anything bigger would need hundreds of
// megabytes once decoded and is no cover anyone means to use.
inline constexpr qint64 MAX_PICTURE_PIXELS = qint64(8192) * 8192;

// True when the bytes are a PNG or JPEG whose structure is intact from its signature to its end
// marker (every PNG chunk present with a correct checksum where a decoder needs it, every JPEG
// segment present up to the end-of-image marker) and whose size is within MAX_PICTURE_PIXELS. A
// header-only read would accept a truncated file; this walks the whole file without decoding
// pixels, except for a JPEG that ends inside its last scan without its end marker: only decoding
// it tells whether it lost more than the marker, and an error or a warning of made-up pixels
// then refuses it.
bool is_intact_picture_data(const char* data, qint64 size);

// The structure walk alone, for a caller that decodes every JPEG to its last row anyway: a JPEG
// that ends inside its last scan passes here, and that decode settles it.
bool has_intact_structure(const char* data, qint64 size);

// The PNG walk of has_intact_structure on a file read from its start in small pieces, so that a
// large PNG costs no memory of its own. False for anything but a PNG.
bool is_intact_png_file(QIODevice& device);

} // namespace converter
