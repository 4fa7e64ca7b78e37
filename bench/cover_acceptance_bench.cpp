// The full decode every cover passes before a conversion or a preview, on the pictures that
// cost it most: large photos within the limits, noise (the most coded bits per block), the
// largest one-colour PNG accepted, pictures refused for their size, and JPEGs with stray bytes
// before their end marker, whose scans are then also checked block by block.
#include "engine/cover_acceptance.h"
#include "support/damaged_pictures.h"
#include "support/fixtures.h"

#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

namespace {

// Made once per program, one file per kind.
QString cover_file(const std::string& kind)
{
    // Static, so the pictures last until the program exits and are then removed with the folder.
    static QTemporaryDir folder;
    static std::map<std::string, QString> files;
    // operator[] inserts an empty path for a new kind, so an empty path means the picture has not
    // been made yet.
    QString& path = files[kind];
    if (!path.isEmpty())
        return path;
    // The kind doubles as the file name. A new kind needs its own branch below, or the caller gets
    // the path of a file that was never written.
    path = folder.filePath(QString::fromStdString(kind));
    if (kind == "photo-3000.jpg")
        testing_support::photo_like_picture(3000, 3000).save(path, "JPEG", 90);
    else if (kind == "photo-6000x4000.jpg")
        testing_support::photo_like_picture(6000, 4000).save(path, "JPEG", 90);
    else if (kind == "photo-6000x4000.png")
        testing_support::photo_like_picture(6000, 4000).save(path, "PNG");
    else if (kind == "noise-3000.jpg")
        testing_support::noise_picture(3000, 3000, 3).save(path, "JPEG", 90);
    else if (kind == "photo-6000x4000-stray-bytes.jpg" || kind == "noise-3000-stray-bytes.jpg") {
        const QImage picture = kind.starts_with("photo") ? testing_support::photo_like_picture(6000, 4000)
                                                         : testing_support::noise_picture(3000, 3000, 3);
        const QByteArray jpeg = testing_support::encoded_picture(picture, "JPEG", 90);
        // A JPEG ends with a two-byte end marker. Ten zero bytes go in just before it: 1000 bytes
        // become 998 + 10 + 2 = 1010.
        testing_support::write_bytes(path, jpeg.left(jpeg.size() - 2) + QByteArray(10, '\0') + jpeg.right(2));
    } else if (kind == "one-colour-8192.png")
        testing_support::write_bytes(path, testing_support::one_colour_png(8192, 8192));
    else if (kind == "one-colour-16000.png")
        testing_support::write_bytes(path, testing_support::one_colour_png(16000, 16000));
    return path;
}

// Fetches the picture before the loop, so making it is not timed, and compares the verdict on each
// pass, so a wrong answer is reported as an error instead of a time.
void check(benchmark::State& state, const std::string& kind, converter::DecodeVerdict expected)
{
    const QString path = cover_file(kind);
    for (auto _ : state) {
        if (converter::full_decode_verdict(path) != expected)
            state.SkipWithError("unexpected verdict");
    }
}

void BM_CoverCheck_Jpeg3000(benchmark::State& state)
{
    check(state, "photo-3000.jpg", converter::DecodeVerdict::Clean);
}
void BM_CoverCheck_Jpeg6000x4000(benchmark::State& state)
{
    check(state, "photo-6000x4000.jpg", converter::DecodeVerdict::Clean);
}
// The same picture as the 6000 x 4000 JPEG, so the two times differ by format alone.
void BM_CoverCheck_Png6000x4000(benchmark::State& state)
{
    check(state, "photo-6000x4000.png", converter::DecodeVerdict::Clean);
}
// Same size and JPEG quality as the 3000 x 3000 photo; only the content is harder.
void BM_CoverCheck_Noise3000(benchmark::State& state)
{
    check(state, "noise-3000.jpg", converter::DecodeVerdict::Clean);
}
// Clean is expected here too: stray bytes before the end marker do not make a picture damaged.
void BM_CoverCheck_StrayBytes_Jpeg6000x4000(benchmark::State& state)
{
    check(state, "photo-6000x4000-stray-bytes.jpg", converter::DecodeVerdict::Clean);
}
void BM_CoverCheck_StrayBytes_Noise3000(benchmark::State& state)
{
    check(state, "noise-3000-stray-bytes.jpg", converter::DecodeVerdict::Clean);
}
void BM_CoverCheck_LargestOneColourPng(benchmark::State& state)
{
    check(state, "one-colour-8192.png", converter::DecodeVerdict::Clean);
}
// 16000 x 16000 is 256 million pixels, against about 67 million for the accepted 8192 x 8192.
// Refusal for size gives the same verdict as damage.
void BM_CoverCheck_RefusedPng16000(benchmark::State& state)
{
    check(state, "one-colour-16000.png", converter::DecodeVerdict::Damaged);
}

} // namespace

// With no fixed iteration count, the library may call a function several times to settle on one;
// the pictures kept by cover_file() are not made again.
BENCHMARK(BM_CoverCheck_Jpeg3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoverCheck_Jpeg6000x4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoverCheck_Png6000x4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoverCheck_Noise3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoverCheck_StrayBytes_Jpeg6000x4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoverCheck_StrayBytes_Noise3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoverCheck_LargestOneColourPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoverCheck_RefusedPng16000)->Unit(benchmark::kMillisecond);
