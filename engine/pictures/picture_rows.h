#pragma once

#include <QImage>
#include <QRgb>

namespace converter {

// A picture handed out one row at a time from the top, each row as 0xAARRGGBB words with
// unpremultiplied colours: what the Lanczos scaler reads. The streaming decoders implement it
// without ever holding the whole picture, and so does a picture that was decoded whole.
class PictureRows {
public:
    PictureRows() = default;
    PictureRows(const PictureRows&) = delete;
    PictureRows& operator=(const PictureRows&) = delete;
    virtual ~PictureRows() = default;

    virtual int width() const = 0;
    virtual int height() const = 0;
    // Fills row (width() words) with the next row. Throws ImageError when it cannot be decoded.
    virtual void read_row(QRgb* row) = 0;
};

// The rows of a decoded picture of any pixel format. Colour-mapped and grey pictures are
// expanded, deeper ones reduced to 8 bits per channel, each row as it is read, so the picture
// is never held twice in full.
class ImageRows final : public PictureRows {
public:
    explicit ImageRows(QImage image);

    int width() const override { return image_.width(); }
    int height() const override { return image_.height(); }
    void read_row(QRgb* row) override;

private:
    QImage image_;
    int next_ = 0;
};

// One row of pixels in a format that QImage knows, converted to 0xAARRGGBB words the way a
// whole picture of that format is converted (so both ways give the same colours).
void convert_row(const uchar* pixels, int width, QImage::Format format, const QList<QRgb>& colours,
                 QRgb* row);

} // namespace converter
