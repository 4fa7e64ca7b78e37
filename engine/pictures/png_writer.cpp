#include "engine/pictures/png_writer.h"

#include "engine/errors.h"

#include <QFile>

#include <spng.h>

#include <utility>

namespace converter {
namespace {

// zlib's Z_NO_COMPRESSION, Z_BEST_SPEED, the level for files handed to the user, Z_DEFAULT_STRATEGY,
// Z_FILTERED and Z_RLE, and its default memory level.
constexpr int NO_COMPRESSION = 0;
constexpr int FASTEST_LEVEL = 1;
constexpr int HANDED_OUT_LEVEL = 5;
constexpr int DEFAULT_STRATEGY = 0;
constexpr int FILTERED_STRATEGY = 1;
constexpr int RUNS_ONLY_STRATEGY = 3;
constexpr int DEFAULT_MEMORY_LEVEL = 8;

// zlib's memory level for run-length deflate. Matching runs never looks at zlib's hash table,
// yet zlib moves the whole table along with its window every 32 KiB of input; at the default
// level 8 that move costs about a third of the deflate time of an FHD info panel. Level 5
// shrinks the table to an eighth and still buffers 2,048 symbols per block, which keeps the
// blocks of text rows as small as before.
constexpr int RUNS_ONLY_MEMORY_LEVEL = 5;

struct DeflateOptions {
    int filters;
    int level;
    int strategy;
    int memory_level;
};

const DeflateOptions& deflate_options(PngDeflate deflate)
{
    static const DeflateOptions RUNS_ONLY{SPNG_FILTER_CHOICE_NONE, FASTEST_LEVEL, RUNS_ONLY_STRATEGY,
                                          RUNS_ONLY_MEMORY_LEVEL};
    static const DeflateOptions STORED{SPNG_FILTER_CHOICE_NONE, NO_COMPRESSION, DEFAULT_STRATEGY,
                                       DEFAULT_MEMORY_LEVEL};
    // For each row the best of the three cheapest filters (none, the left neighbour, the row above)
    // and zlib's level 5 tuned for filtered data: within a tenth of the size that trying all five
    // filters on every row at zlib's default level gives (the way libpng and image editors write;
    // 6.4 % larger at most on photos, illustrations, line art and grain), in about half the time.
    // Line art needs the choice per row: a single fixed filter makes it a quarter larger.
    static const DeflateOptions COMPRESSED{SPNG_FILTER_CHOICE_NONE | SPNG_FILTER_CHOICE_SUB | SPNG_FILTER_CHOICE_UP,
                                           HANDED_OUT_LEVEL, FILTERED_STRATEGY, DEFAULT_MEMORY_LEVEL};
    switch (deflate) {
    case PngDeflate::Stored:
        return STORED;
    case PngDeflate::Compressed:
        return COMPRESSED;
    case PngDeflate::RunsOnly:
        break;
    }
    return RUNS_ONLY;
}

} // namespace

struct PngWriter::State {
    QFile file;
    spng_ctx* context = nullptr;
    size_t row_bytes = 0;
    int rows_left = 0;
    bool finished = false;

    ~State()
    {
        spng_ctx_free(context);
        if (!finished && file.isOpen()) {
            file.close();
            file.remove();
        }
    }

    [[noreturn]] void fail(int error) const
    {
        if (error == SPNG_IO_ERROR || file.error() != QFileDevice::NoError)
            throw FileSystemError(
                QStringLiteral("cannot write '%1': %2").arg(file.fileName(), file.errorString()));
        throw ImageError(QStringLiteral("cannot encode PNG '%1': %2")
                             .arg(file.fileName(), QString::fromUtf8(spng_strerror(error))));
    }

    static int write(spng_ctx*, void* user, void* bytes, size_t length)
    {
        QFile& file = static_cast<State*>(user)->file;
        return file.write(static_cast<const char*>(bytes), qint64(length)) == qint64(length) ? 0
                                                                                             : SPNG_IO_ERROR;
    }
};

PngWriter::PngWriter(const QString& path, int width, int height, PngDeflate deflate)
    : state_(std::make_unique<State>())
{
    state_->file.setFileName(path);
    if (!state_->file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw FileSystemError(
            QStringLiteral("cannot open '%1' for writing: %2").arg(path, state_->file.errorString()));
    state_->context = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!state_->context)
        throw std::bad_alloc();
    spng_ctx* png = state_->context;
    state_->row_bytes = size_t(width) * 3;
    state_->rows_left = height;

    spng_ihdr header{};
    header.width = uint32_t(width);
    header.height = uint32_t(height);
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    int error = spng_set_png_stream(png, &State::write, state_.get());
    if (!error)
        error = spng_set_ihdr(png, &header);
    const DeflateOptions& options = deflate_options(deflate);
    for (const auto& [option, value] : {std::pair{SPNG_FILTER_CHOICE, options.filters},
                                        std::pair{SPNG_IMG_COMPRESSION_LEVEL, options.level},
                                        std::pair{SPNG_IMG_COMPRESSION_STRATEGY, options.strategy},
                                        std::pair{SPNG_IMG_MEM_LEVEL, options.memory_level}}) {
        if (!error)
            error = spng_set_option(png, option, value);
    }
    if (!error)
        error =
            spng_encode_image(png, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    if (error)
        state_->fail(error);
}

PngWriter::~PngWriter() = default;

void PngWriter::write_row(const uchar* rgb)
{
    if (state_->rows_left == 0)
        throw ImageError(
            QStringLiteral("PNG '%1' has more rows than its height").arg(state_->file.fileName()));
    --state_->rows_left;
    const int error = spng_encode_row(state_->context, rgb, state_->row_bytes);
    if (error && error != SPNG_EOI)
        state_->fail(error);
}

void PngWriter::finish()
{
    QFile& file = state_->file;
    if (state_->rows_left != 0)
        throw ImageError(QStringLiteral("PNG '%1' finished before its last row").arg(file.fileName()));
    if (!file.flush())
        state_->fail(SPNG_IO_ERROR);
    file.close();
    if (file.error() != QFileDevice::NoError)
        state_->fail(SPNG_IO_ERROR);
    state_->finished = true;
}

void write_png(const QImage& picture, const QString& path, PngDeflate deflate)
{
    const QImage rgb =
        picture.format() == QImage::Format_RGB888 ? picture : picture.convertToFormat(QImage::Format_RGB888);
    PngWriter writer(path, rgb.width(), rgb.height(), deflate);
    for (int y = 0; y < rgb.height(); ++y)
        writer.write_row(rgb.constScanLine(y));
    writer.finish();
}

} // namespace converter
