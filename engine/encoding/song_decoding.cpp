/*
 * Has FFmpeg decode songs into raw samples on a pipe and measures them by counting the bytes.
 * SongDecoder wraps one child process; decoded_lengths keeps several going in a single-threaded
 * loop that fills free places, reads from each decoder, collects the finished ones and waits only
 * when nothing came. A failure or a cancellation leaves the loop as an exception, and the
 * Measurement destructors then end the remaining decoders and remove their logs.
 */
#include "engine/encoding/song_decoding.h"

#include "engine/app_paths.h"
#include "engine/encoding/encoding_steps.h"
#include "engine/work_area.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <memory>

namespace converter {
namespace {

const QString UNDECODABLE_SONG = QStringLiteral("次のMP3の音声を読み込めませんでした。\n%1\n\n%2");

constexpr qint64 MAX_READ_BYTES = 1024 * 1024;
constexpr int MAX_PARALLEL_DECODERS = 4;
constexpr int IDLE_WAIT_MS = 20;

// A song being measured: its place in the list, its decoder and what it gave so far.
struct Measurement {
    int index;
    QString log_file;
    std::unique_ptr<SongDecoder> decoder;
    qint64 bytes = 0;
    QElapsedTimer quiet; // since the decoder last gave something

    // Members are destroyed only after this body, so the decoder has to be reset by hand to go
    // before its log does.
    ~Measurement()
    {
        decoder.reset(); // the log is closed once FFmpeg is gone
        remove_quietly(log_file);
    }
};

} // namespace

QStringList decoding_arguments(const QString& mp3_file)
{
    // clang-format off
    return {
        QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
        QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-i"), mp3_file,
        QStringLiteral("-map"), QStringLiteral("0:a:0"),
        QStringLiteral("-ac"), QString::number(ALBUM_CHANNELS),
        QStringLiteral("-ar"), QString::number(ALBUM_SAMPLE_RATE),
        QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"),
        QStringLiteral("-f"), QStringLiteral("f32le"),
        QStringLiteral("pipe:1"),
    };
    // clang-format on
}

SongDecoder::SongDecoder(QString mp3_file, const QString& log_file) : mp3_file_(std::move(mp3_file))
{
    QProcess& process = child_.process();
    process.setProgram(QFileInfo(ffmpeg_executable()).absoluteFilePath());
    process.setArguments(decoding_arguments(mp3_file_));
    process.setStandardInputFile(QProcess::nullDevice());
    // Messages go to the log, so they can neither mix with the samples on standard output nor
    // block FFmpeg on a full pipe.
    process.setStandardErrorFile(log_file);
    try {
        child_.start();
    } catch (const FileSystemError&) {
        throw start_or_save_failure(std::current_exception());
    }
}

QByteArray SongDecoder::read(int wait_ms)
{
    wait(wait_ms);
    return child_.process().read(MAX_READ_BYTES);
}

void SongDecoder::wait(int wait_ms)
{
    QProcess& process = child_.process();
    // Without an event loop on the thread, this wait is what makes QProcess fetch output and
    // notice the end, even with 0 ms. It is skipped when bytes are already buffered.
    if (process.bytesAvailable() == 0 && !child_.has_ended())
        process.waitForReadyRead(wait_ms);
}

bool SongDecoder::finished() const
{
    // An ended FFmpeg can leave bytes in the buffer; looking at its state alone would lose the end
    // of the song.
    return child_.has_ended() && child_.process().bytesAvailable() == 0;
}

bool SongDecoder::succeeded() const
{
    const QProcess& process = child_.process();
    // The exit code means something only after a normal exit, so a crash is ruled out first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

ConversionError undecodable_song(const QString& mp3_file, const QString& log_file)
{
    // Only %1 is filled here; %2 stays in the text for ffmpeg_message.
    return ConversionError(ffmpeg_message(UNDECODABLE_SONG.arg(QFileInfo(mp3_file).fileName()), log_file));
}

std::vector<qint64> decoded_lengths(const QStringList& mp3_files, const std::atomic<bool>* cancel_event,
                                    const std::function<void(int measured)>& on_measured)
{
    // Songs may finish in a different order than they started, so each length is stored at the
    // song's own index.
    std::vector<qint64> lengths(static_cast<std::size_t>(mp3_files.size()), 0);
    // With 2 hardware threads 2 songs are decoded at once, with 16 only 4.
    const int parallel = std::clamp(QThread::idealThreadCount(), 1, MAX_PARALLEL_DECODERS);
    std::vector<std::unique_ptr<Measurement>> running;
    int next = 0;
    int measured = 0;
    while (measured < mp3_files.size()) {
        throw_if_cancelled(cancel_event);
        while (static_cast<int>(running.size()) < parallel && next < mp3_files.size()) {
            auto measurement = std::make_unique<Measurement>();
            measurement->index = next;
            ensure_temp_dir();
            measurement->log_file = ffmpeg_log_path(mp3_files.at(next));
            // Should this throw, the Measurement is not in running yet, but its unique_ptr still
            // removes the log.
            measurement->decoder = std::make_unique<SongDecoder>(mp3_files.at(next), measurement->log_file);
            measurement->quiet.start();
            running.push_back(std::move(measurement));
            ++next;
        }
        bool got_any = false;
        for (auto& measurement : running) {
            // One read of limited size per song and round, so a fast decoder does not hold up the
            // others.
            const qsizetype size = measurement->decoder->read(0).size();
            if (size > 0) {
                measurement->bytes += size;
                measurement->quiet.start();
                got_any = true;
            } else if (!measurement->decoder->finished() &&
                       measurement->quiet.elapsed() > stall_limit().count()) {
                // A finished decoder may stay silent until the pass below collects it; only an
                // unfinished one can stall.
                throw stalled_failure(measurement->log_file);
            }
        }
        for (auto it = running.begin(); it != running.end();) {
            Measurement& measurement = **it;
            if (!measurement.decoder->finished()) {
                ++it;
                continue;
            }
            // For example, 705600 bytes / 8 are 88200 frames, two seconds at 44.1 kHz.
            const qint64 frames = measurement.bytes / BYTES_PER_SAMPLE_FRAME;
            // A run that ended with exit code 0 but gave no whole frame fails as well.
            if (!measurement.decoder->succeeded() || frames == 0)
                throw undecodable_song(measurement.decoder->mp3_file(), measurement.log_file);
            lengths[static_cast<std::size_t>(measurement.index)] = frames;
            // Destroys the Measurement and its log, so the reference must not be used after this.
            it = running.erase(it);
            ++measured;
            if (on_measured)
                on_measured(measured);
        }
        // Waits on the first decoder only; output of the others and the cancel flag are looked at
        // after at most about 20 ms. When every running song has just been collected, the next
        // ones start without a wait.
        if (!got_any && !running.empty())
            running.front()->decoder->wait(IDLE_WAIT_MS);
    }
    return lengths;
}

} // namespace converter
