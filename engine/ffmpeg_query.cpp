/*
 * Runs one FFmpeg process to its end on the calling thread and gathers its exit state and both
 * output streams; a run that is cut off or cannot start yields the default answer, with finished
 * false and exit code -1.
 */
#include "engine/ffmpeg_query.h"

#include "engine/app_paths.h"

#include <QProcess>

#ifdef Q_OS_WIN
#include "engine/hidden_console_windows.h"
#endif

namespace converter {
namespace {

constexpr int KILL_WAIT_MS = 1000;

} // namespace

FfmpegAnswer ask_ffmpeg(const QStringList& arguments, std::chrono::milliseconds time_limit)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_WIN
    start_without_console_window(process);
#endif
    process.start(ffmpeg_executable(), arguments);
    FfmpegAnswer answer;
    if (!process.waitForFinished(static_cast<int>(time_limit.count()))) {
        // A failed start also makes the wait return false, but leaves no process to kill.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(KILL_WAIT_MS);
        }
        return answer;
    }
    answer.finished = process.exitStatus() == QProcess::NormalExit;
    answer.exit_code = process.exitCode();
    answer.output = process.readAllStandardOutput();
    answer.errors = process.readAllStandardError();
    return answer;
}

} // namespace converter
