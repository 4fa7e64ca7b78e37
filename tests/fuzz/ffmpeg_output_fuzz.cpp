// What FFmpeg writes that we read: its progress channel (fed in pieces cut anywhere, as a pipe
// delivers it), the first line of its version, and the end of its log for a failure message.

#include "engine/encoding/ffmpeg_process.h"
#include "engine/encoding/ffmpeg_progress.h"
#include "engine/encoding/ffmpeg_version.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::start_qt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzzing::input_bytes(data, size);
    converter::FrameProgress progress;
    // The first byte sets the size of the pieces.
    const qsizetype piece = bytes.isEmpty() ? 1 : 1 + static_cast<unsigned char>(bytes.front());
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        progress.advanced(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
    // Nothing after the end of the channel is progress.
    const qint64 out_time = progress.out_time_us();
    if (progress.advanced(QByteArrayView()) || out_time < 0 || progress.out_time_us() != out_time)
        __builtin_trap();

    const QString label = converter::ffmpeg_label_from_version_output(bytes);
    if (!label.startsWith(QStringLiteral("FFmpeg")))
        __builtin_trap();

    const QString log = fuzzing::input_file(data, size, QStringLiteral("ffmpeg.log"));
    const QString output = converter::read_ffmpeg_output(log);
    if (output.contains(u'\r') || converter::last_characters(output, 1800).size() > 3600)
        __builtin_trap();
    return 0;
}
