#include "engine/pictures/cover_acceptance.h"

#include "engine/ffmpeg_query.h"
#include "engine/pictures/jpeg_errors.h"
#include "engine/pictures/picture_check.h"
#include "engine/pictures/picture_loading.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <vector>

#include <spng.h>

namespace converter {
namespace {

constexpr std::chrono::seconds FFMPEG_DECODE_LIMIT{30};

int read_from_file(spng_ctx*, void* user, void* bytes, size_t length)
{
    QFile& file = *static_cast<QFile*>(user);
    return file.read(static_cast<char*>(bytes), qint64(length)) == qint64(length) ? 0 : SPNG_IO_EOF;
}

// Every row, then the chunks after the image data; the file is read in small pieces.
bool png_decodes_cleanly(QFile& file)
{
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> context(spng_ctx_new(0), spng_ctx_free);
    spng_ctx* png = context.get();
    if (!png)
        return false;
    // A wrong checksum is damage in a critical chunk only; an ancillary chunk with one is
    // dropped, as libpng drops it.
    spng_set_crc_action(png, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_set_chunk_limits(png, PNG_CHUNK_LIMIT, PNG_CHUNK_LIMIT);
    spng_set_image_limits(png, MAX_PICTURE_SIDE, MAX_PICTURE_SIDE);
    if (spng_set_png_stream(png, read_from_file, &file) != 0)
        return false;
    spng_ihdr header{};
    if (spng_get_ihdr(png, &header) != 0 || !within_picture_limits(header.width, header.height))
        return false;
    size_t image_bytes = 0;
    if (spng_decoded_image_size(png, SPNG_FMT_PNG, &image_bytes) != 0 ||
        spng_decode_image(png, nullptr, 0, SPNG_FMT_PNG, SPNG_DECODE_PROGRESSIVE) != 0)
        return false;
    std::vector<unsigned char> row(image_bytes / header.height);
    int status = 0;
    do {
        status = spng_decode_row(png, row.data(), row.size());
    } while (status == 0);
    return status == SPNG_EOI && spng_decode_chunks(png) == 0;
}

bool jpeg_is_acceptable(const QString& path, QFile& file)
{
    const QByteArray data = file.readAll();
    if (!has_intact_structure(data.constData(), data.size()))
        return false;
    switch (decode_whole_jpeg(reinterpret_cast<const unsigned char*>(data.constData()),
                              static_cast<unsigned long>(data.size()))) {
    case JpegDecoding::Clean:
        return true;
    case JpegDecoding::Doubtful:
        return ffmpeg_decodes_jpeg(path);
    case JpegDecoding::Damaged:
        break;
    }
    return false;
}

} // namespace

DecodeVerdict full_decode_verdict(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DecodeVerdict::Damaged;
    switch (sniff_picture_format(file.peek(8))) {
    case PictureFormat::Jpeg:
        return jpeg_is_acceptable(path, file) ? DecodeVerdict::Clean : DecodeVerdict::Damaged;
    case PictureFormat::Png: {
        // The walk also sees what the decoder stops short of: the chunks after the image data,
        // the end chunk among them.
        const bool clean = is_intact_png_file(file) && file.seek(0) && png_decodes_cleanly(file);
        return clean ? DecodeVerdict::Clean : DecodeVerdict::Damaged;
    }
    case PictureFormat::Unknown:
        break;
    }
    return DecodeVerdict::NotJpegOrPng;
}

bool ffmpeg_decodes_jpeg(const QString& path)
{
    // An absolute path, which FFmpeg never takes for an option or a protocol ("concat:…"). The
    // decoded frame goes to the raw encoder, which every build of FFmpeg has.
    const FfmpegAnswer answer = ask_ffmpeg(
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("jpeg_pipe"),
         QStringLiteral("-i"), QFileInfo(path).absoluteFilePath(), QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-c:v"),
         QStringLiteral("rawvideo"), QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
        FFMPEG_DECODE_LIMIT);
    return answer.finished && answer.exit_code == 0 && answer.errors.trimmed().isEmpty();
}

} // namespace converter
