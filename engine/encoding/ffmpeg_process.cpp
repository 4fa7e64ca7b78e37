#include "engine/encoding/ffmpeg_process.h"

#include "engine/encoding/ffmpeg_progress.h"
#include "engine/errors.h"
#include "engine/file_names.h"

#include <QElapsedTimer>
#include <QFile>

namespace converter {
namespace {

constexpr int POLL_INTERVAL_MS = 100;
constexpr int STOP_WAIT_MS = 3000;
// A poll of 100 ms that took this long means that the whole program stood still meanwhile.
constexpr qint64 PAUSE_MS = 2000;

// Only the end of FFmpeg's output can reach a message; a runaway log is not read whole.
constexpr qint64 MAX_LOG_BYTES_READ = 1024 * 1024;

bool is_set(const std::atomic<bool>* flag)
{
    return flag && flag->load();
}

// What may wait in our buffer for the program's standard input before feed() waits for it.
constexpr qint64 MAX_UNREAD_INPUT_BYTES = 4 * 1024 * 1024;

// A poll that took far longer than asked means that the whole program stood still meanwhile:
// that time is no silence of FFmpeg's.
void count_quiet_time(qint64& quiet_ms, qint64 poll_ms)
{
    quiet_ms = poll_ms > PAUSE_MS ? 0 : quiet_ms + poll_ms;
}

} // namespace

FfmpegProcess::FfmpegProcess() = default;

FfmpegProcess::~FfmpegProcess() = default;

void FfmpegProcess::start(const QString& program, const QStringList& arguments, const QString& log_file,
                          const QString& output_file, Input input)
{
    {
        QFile log(log_file);
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw FileSystemError(QStringLiteral("%1: '%2'").arg(log.errorString(), log_file));
    }
    log_file_ = log_file;
    output_file_ = output_file;
    process().setProgram(program);
    process().setArguments(arguments);
    if (input == Input::None)
        process().setStandardInputFile(QProcess::nullDevice());
    // Standard output stays a pipe: the progress channel, read at every poll.
    process().setStandardErrorFile(log_file, QIODevice::Append);
    child_.start();
    activity_ = std::make_unique<OutputActivity>(output_file_);
    quiet_ms_ = 0;
    stalled_ = false;
    look_clock_.start();
}

void FfmpegProcess::on_output_time(std::function<void(qint64 out_time_us)> listener)
{
    output_time_listener_ = std::move(listener);
}

bool FfmpegProcess::look(const std::atomic<bool>* cancel_event, std::chrono::milliseconds stall_limit,
                         bool took_input)
{
    look_clock_.start();
    if (is_set(cancel_event)) {
        stop();
        throw ConversionCancelled();
    }
    // Both looks every time: each keeps its own record of what it saw last.
    const qint64 time_before = progress_.out_time_us();
    const bool new_frame = progress_.advanced(process().readAllStandardOutput());
    const bool file_changed = activity_->changed();
    if (output_time_listener_ && progress_.out_time_us() > time_before)
        output_time_listener_(progress_.out_time_us());
    if (new_frame || file_changed || took_input) {
        quiet_ms_ = 0;
    } else if (quiet_ms_ >= stall_limit.count()) {
        stop();
        stalled_ = true;
        return false;
    }
    return true;
}

FfmpegProcess::End FfmpegProcess::wait_for_exit(const std::atomic<bool>* cancel_event,
                                                std::chrono::milliseconds stall_limit)
{
    QElapsedTimer poll_clock;
    while (!stalled_ && !child_.has_ended()) {
        poll_clock.start();
        if (!look(cancel_event, stall_limit, false))
            break;
        process().waitForFinished(POLL_INTERVAL_MS);
        count_quiet_time(quiet_ms_, poll_clock.elapsed());
    }
    if (stalled_)
        return End::Stalled;
    return process().exitStatus() == QProcess::NormalExit && process().exitCode() == 0 ? End::Succeeded
                                                                                       : End::Failed;
}

bool FfmpegProcess::feed(QByteArrayView bytes, const std::atomic<bool>* cancel_event,
                         std::chrono::milliseconds stall_limit)
{
    if (stalled_ || child_.has_ended())
        return false;
    if (!bytes.isEmpty())
        process().write(bytes.data(), bytes.size());
    // Hands the pipe what it takes now and reads the progress channel, without waiting.
    process().waitForBytesWritten(0);
    QElapsedTimer poll_clock;
    for (;;) {
        const bool must_wait = process().bytesToWrite() > MAX_UNREAD_INPUT_BYTES;
        if (!must_wait && look_clock_.elapsed() < POLL_INTERVAL_MS)
            break;
        poll_clock.start();
        const qint64 unread_before = process().bytesToWrite();
        if (must_wait)
            process().waitForBytesWritten(POLL_INTERVAL_MS);
        if (child_.has_ended())
            return false;
        // A program that waits for more input than we have is not hung: only time spent waiting
        // for it to take what it has counts.
        const bool took_input = !must_wait || process().bytesToWrite() < unread_before;
        if (!look(cancel_event, stall_limit, took_input))
            return false;
        if (!must_wait)
            break;
        count_quiet_time(quiet_ms_, poll_clock.elapsed());
    }
    return !child_.has_ended();
}

void FfmpegProcess::close_input()
{
    process().closeWriteChannel();
}

void FfmpegProcess::stop()
{
#ifdef Q_OS_WIN
    // terminate() posts WM_CLOSE, which a console program without a window never receives.
    const bool ended = false;
#else
    process().terminate();
    const bool ended = process().waitForFinished(STOP_WAIT_MS) || child_.has_ended();
#endif
    if (!ended) {
        process().kill();
        if (!process().waitForFinished(STOP_WAIT_MS) && !child_.has_ended()) {
            throw GeneralError(
                QStringLiteral("TimeoutError"),
                QStringLiteral("FFmpeg was still running %1 ms after it was killed").arg(STOP_WAIT_MS));
        }
    }
}

QString read_ffmpeg_output(const QString& log_file)
{
    QFile file(log_file);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > MAX_LOG_BYTES_READ)
        file.seek(file.size() - MAX_LOG_BYTES_READ);
    QString text = QString::fromUtf8(file.readAll());
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return trim_white_space(text);
}

QString last_characters(const QString& text, qsizetype max_characters)
{
    qsizetype start = text.size();
    for (qsizetype count = 0; start > 0 && count < max_characters; ++count) {
        --start;
        if (start > 0 && text.at(start).isLowSurrogate() && text.at(start - 1).isHighSurrogate())
            --start;
    }
    return text.mid(start);
}

} // namespace converter
