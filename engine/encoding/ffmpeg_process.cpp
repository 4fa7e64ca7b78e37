#include "engine/encoding/ffmpeg_process.h"

#include "engine/encoding/ffmpeg_progress.h"
#include "engine/errors.h"
#include "engine/file_names.h"

#include <QElapsedTimer>
#include <QFile>

#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace converter {
namespace {

constexpr int POLL_INTERVAL_MS = 100;
constexpr int STOP_WAIT_MS = 3000;
constexpr int START_WAIT_MS = 30000;
// A poll of 100 ms that took this long means that the whole program stood still meanwhile.
constexpr qint64 PAUSE_MS = 2000;

// Only the end of FFmpeg's output can reach a message; a runaway log is not read whole.
constexpr qint64 MAX_LOG_BYTES_READ = 1024 * 1024;

bool has_ended(const QProcess& process)
{
    return process.state() == QProcess::NotRunning;
}

bool is_set(const std::atomic<bool>* flag)
{
    return flag && flag->load();
}

} // namespace

FfmpegProcess::FfmpegProcess() = default;

FfmpegProcess::~FfmpegProcess()
{
    if (process_ && !has_ended(*process_)) {
        process_->kill();
        process_->waitForFinished(STOP_WAIT_MS);
    }
}

void FfmpegProcess::start(const QString& program, const QStringList& arguments, const QString& log_file,
                          const QString& output_file)
{
    {
        QFile log(log_file);
        if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw FileSystemError(QStringLiteral("%1: '%2'").arg(log.errorString(), log_file));
    }
    log_file_ = log_file;
    output_file_ = output_file;
    process_ = std::make_unique<QProcess>();
    process_->setProgram(program);
    process_->setArguments(arguments);
    process_->setStandardInputFile(QProcess::nullDevice());
    // Standard output stays a pipe: the progress channel, read at every poll.
    process_->setStandardErrorFile(log_file, QIODevice::Append);
#ifdef Q_OS_WIN
    job_.prepare(*process_);
#endif
#ifdef Q_OS_LINUX
    // The kernel kills FFmpeg when the starting thread ends, even by SIGKILL. Should we have died
    // between fork and prctl, the child is already an orphan and leaves at once.
    const pid_t parent = ::getpid();
    process_->setChildProcessModifier([parent] {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
    });
#endif
    process_->start();
#ifdef Q_OS_WIN
    job_.adopt(*process_);
#endif
    if (!process_->waitForStarted(START_WAIT_MS)) {
        const QString reason = process_->errorString();
        if (!has_ended(*process_)) {
            process_->kill();
            process_->waitForFinished(STOP_WAIT_MS);
        }
        throw FileSystemError(QStringLiteral("%1: '%2'").arg(reason, program));
    }
}

FfmpegProcess::End FfmpegProcess::wait_for_exit(const std::atomic<bool>* cancel_event,
                                                std::chrono::milliseconds stall_limit)
{
    FrameProgress progress;
    OutputActivity output(output_file_);
    qint64 quiet_ms = 0;
    QElapsedTimer poll_clock;
    while (!has_ended(*process_)) {
        poll_clock.start();
        if (is_set(cancel_event)) {
            stop();
            throw ConversionCancelled();
        }
        // Both looks every time: each keeps its own record of what it saw last.
        const bool new_frame = progress.advanced(process_->readAllStandardOutput());
        const bool file_changed = output.changed();
        if (new_frame || file_changed) {
            quiet_ms = 0;
        } else if (quiet_ms >= stall_limit.count()) {
            stop();
            return End::Stalled;
        }
        process_->waitForFinished(POLL_INTERVAL_MS);
        const qint64 poll_ms = poll_clock.elapsed();
        quiet_ms = poll_ms > PAUSE_MS ? 0 : quiet_ms + poll_ms;
    }
    return process_->exitStatus() == QProcess::NormalExit && process_->exitCode() == 0 ? End::Succeeded
                                                                                       : End::Failed;
}

void FfmpegProcess::stop()
{
#ifdef Q_OS_WIN
    // terminate() posts WM_CLOSE, which a console program without a window never receives.
    const bool ended = false;
#else
    process_->terminate();
    const bool ended = process_->waitForFinished(STOP_WAIT_MS) || has_ended(*process_);
#endif
    if (!ended) {
        process_->kill();
        if (!process_->waitForFinished(STOP_WAIT_MS) && !has_ended(*process_)) {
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
