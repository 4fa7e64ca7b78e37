#include "engine/encoding/ffmpeg_version.h"

#include "engine/app_paths.h"
#include "engine/encoding/child_process_windows.h"

#include <QProcess>

#include <algorithm>

namespace converter {
namespace {

const QString FFMPEG_NAME = QStringLiteral("FFmpeg");
const QByteArray VERSION_LINE_START = QByteArrayLiteral("ffmpeg version ");
constexpr qsizetype MAX_VERSION_LENGTH = 64;
constexpr int KILL_WAIT_MS = 1000;

// A version is one short word of visible ASCII; anything else is not what FFmpeg prints.
bool is_plausible_version(const QByteArray& word)
{
    if (word.isEmpty() || word.size() > MAX_VERSION_LENGTH)
        return false;
    return std::all_of(word.begin(), word.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// The part of text before the first separator, or all of it.
QByteArray up_to(const QByteArray& text, char separator)
{
    const qsizetype at = text.indexOf(separator);
    return at < 0 ? text : text.first(at);
}

} // namespace

QString ffmpeg_label_from_version_output(const QByteArray& output)
{
    const QByteArray first_line = up_to(output, '\n').trimmed();
    if (!first_line.startsWith(VERSION_LINE_START))
        return FFMPEG_NAME;
    const QByteArray rest = first_line.mid(VERSION_LINE_START.size());
    const QByteArray version = up_to(rest, ' ');
    if (!is_plausible_version(version))
        return FFMPEG_NAME;
    return FFMPEG_NAME + QLatin1Char(' ') + QString::fromLatin1(version);
}

QString read_ffmpeg_label(int timeout_ms)
{
#ifdef Q_OS_WIN
    ChildJob job; // no console window flashes up when a Help box opens
#endif
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    job.prepare(process);
#endif
    process.start(ffmpeg_executable(), {QStringLiteral("-version")});
#ifdef Q_OS_WIN
    job.adopt(process);
#endif
    if (!process.waitForFinished(timeout_ms)) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(KILL_WAIT_MS);
        }
        return FFMPEG_NAME;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return FFMPEG_NAME;
    return ffmpeg_label_from_version_output(process.readAllStandardOutput());
}

} // namespace converter
