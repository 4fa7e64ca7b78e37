/*
 * Builds JPEG test data in memory with libjpeg: make_jpeg() turns the fields of a JpegKind into
 * compressor settings, then feeds in the picture that sample_pixel() computes, row by row. The
 * calls keep to libjpeg's order: defaults, colour space, changes to them, start, extra markers,
 * rows, finish. Since a pixel depends on x and y alone, a test can compute the expected picture
 * again.
 */
#include "support/jpeg_writing.h"

#include <cstdlib>
#include <vector>

namespace testing_support {

QByteArray exif_block(int orientation)
{
    // "Exif\0\0", a little-endian TIFF header and one directory with the orientation alone.
    QByteArray exif("Exif\0\0II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 24);
    // First byte of the entry's four-byte value field. The seven zeros after it fill that field
    // (three) and say that no further directory follows (four), so the block is 32 bytes long.
    exif.append(char(orientation));
    exif.append(QByteArray(7, '\0'));
    return exif;
}

QRgb sample_pixel(int x, int y)
{
    return qRgba((x * 255) / SAMPLE_WIDTH, (y * 255) / SAMPLE_HEIGHT, ((x / 7) ^ (y / 5)) & 0xff,
                 (x * 7 + y * 3) & 0xff);
}

QByteArray make_jpeg(const JpegKind& kind)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = SAMPLE_WIDTH;
    info.image_height = SAMPLE_HEIGHT;
    info.input_components = kind.input == JCS_GRAYSCALE ? 1 : kind.input == JCS_CMYK ? 4 : 3;
    info.in_color_space = kind.input;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, kind.stored);
    jpeg_set_quality(&info, 85, TRUE);
    // Set after jpeg_set_colorspace(), which writes sampling factors of its own. With YCbCr the
    // chroma components stay at 1x1, so 2 and 2 here give 4:2:0.
    info.comp_info[0].h_samp_factor = kind.luma_h;
    info.comp_info[0].v_samp_factor = kind.luma_v;
    if (kind.progressive)
        jpeg_simple_progression(&info);
    info.restart_interval = unsigned(kind.restart_interval);
    info.arith_code = kind.arithmetic ? TRUE : FALSE;
    std::vector<jpeg_scan_info> scans;
    if (kind.scan_per_component) {
        // Coefficients 0 to 63 in one pass, so no scan is progressive. info keeps only a pointer
        // to the list, which therefore has to live until compression ends.
        for (int c = 0; c < info.num_components; ++c)
            scans.push_back({1, {c, 0, 0, 0}, 0, 63, 0, 0});
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    if (kind.orientation) {
        const QByteArray exif = exif_block(kind.orientation);
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.constData()),
                          unsigned(exif.size()));
    }
    std::vector<JSAMPLE> row(size_t(SAMPLE_WIDTH) * size_t(info.input_components));
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < SAMPLE_WIDTH; ++x) {
            const QRgb p = sample_pixel(x, y);
            JSAMPLE* out = row.data() + size_t(x) * size_t(info.input_components);
            if (kind.input == JCS_GRAYSCALE) {
                out[0] = JSAMPLE(qGray(p));
            } else if (kind.input == JCS_CMYK) {
                out[0] = JSAMPLE(qRed(p));
                out[1] = JSAMPLE(qGreen(p));
                out[2] = JSAMPLE(qBlue(p));
                // Alpha 0 gives 255 and alpha 255 gives 128 (255 - 127).
                out[3] = JSAMPLE(255 - qAlpha(p) / 2);
            } else {
                out[0] = JSAMPLE(qRed(p));
                out[1] = JSAMPLE(qGreen(p));
                out[2] = JSAMPLE(qBlue(p));
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // jpeg_destroy_compress() leaves the malloc'ed output buffer to the caller, so the bytes are
    // copied out before it is freed.
    const QByteArray bytes(reinterpret_cast<const char*>(buffer), qsizetype(size));
    std::free(buffer);
    return bytes;
}

} // namespace testing_support
