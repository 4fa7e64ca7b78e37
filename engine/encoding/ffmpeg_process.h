#pragma once

#include "engine/encoding/ffmpeg_progress.h"
#include "engine/encoding/tied_child.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace converter {

// How long FFmpeg may go without a new frame or a change to its file before its run counts as hung.
inline constexpr std::chrono::milliseconds DEFAULT_STALL_LIMIT{60000};

// FFmpeg as a supervised child process: no standard input (or one that the caller feeds), its
// progress channel read from its standard output, standard error written into a log file. Lives on, and is
// used from, the thread that runs the conversion; only the cancel flag comes from another thread. On Linux
// the child is killed by the kernel when the thread that started it ends, so it never outlives a crashed or
// killed program; start and wait therefore happen on the same thread. On Windows a job object does
// the same when the program ends.
class FfmpegProcess {
public:
    FfmpegProcess();
    // A process still running is killed and waited for (up to 3 s).
    ~FfmpegProcess();

    FfmpegProcess(const FfmpegProcess&) = delete;
    FfmpegProcess& operator=(const FfmpegProcess&) = delete;

    // What the program reads on its standard input.
    enum class Input { None, Fed };

    // Creates the log file (emptying an existing one) and starts the program with the argument
    // list, never through a shell. The program writes its progress channel ("-progress pipe:1")
    // to standard output and the file it makes to output_file. With Input::Fed its standard
    // input is a pipe that feed() fills. Throws FileSystemError when either start fails.
    void start(const QString& program, const QStringList& arguments, const QString& log_file,
               const QString& output_file, Input input = Input::None);

    // Called with the furthest output time the progress channel named ("out_time_us"), each time
    // it moves on, from the thread that supervises the program.
    void on_output_time(std::function<void(qint64 out_time_us)> listener);

    // How the program's run ended, when it ended by itself or was stopped as hung.
    enum class End { Succeeded, Failed, Stalled };

    // Polls every 100 ms until the program has ended and says how: exit code 0 is Succeeded.
    // When cancel_event (may be null) is set while it runs, asks the program to terminate, kills
    // it after 3 s and throws ConversionCancelled. When for stall_limit the progress channel names
    // no new frame and the output file does not change either, the program is stopped the same way
    // and the result is Stalled: that bounds a hang in every phase, the final pass that moves the
    // index to the front included, which reports nothing but rewrites the file. Only time in which
    // this loop ran counts towards the limit: a poll that took far longer than asked means that
    // we, and with us FFmpeg, were stopped (Ctrl-Z) or the machine slept, and the count starts
    // again. Throws a general error when even the kill does not end the program within another 3 s.
    End wait_for_exit(const std::atomic<bool>* cancel_event,
                      std::chrono::milliseconds stall_limit = DEFAULT_STALL_LIMIT);

    // Hands bytes to the program's standard input (Input::Fed), waiting while more than a few
    // megabytes are still unread; meanwhile the program is supervised as in wait_for_exit, and
    // input it takes counts as life too. Call it often, with no bytes while there are none to
    // give: it looks at the program at least every 100 ms. Returns false when the program has
    // ended, or was stopped as hung: wait_for_exit then tells how. Throws as wait_for_exit does.
    bool feed(QByteArrayView bytes, const std::atomic<bool>* cancel_event,
              std::chrono::milliseconds stall_limit = DEFAULT_STALL_LIMIT);

    // Ends the standard input once what was fed has been written: the program sees its end.
    void close_input();

private:
    // One look at the running program: the cancel flag (stops it and throws), its progress
    // channel, its file and the time since it last showed life. False when it was stopped as hung.
    bool look(const std::atomic<bool>* cancel_event, std::chrono::milliseconds stall_limit, bool took_input);
    void stop();
    QProcess& process() { return child_.process(); }

    QString log_file_;
    QString output_file_;
    std::function<void(qint64)> output_time_listener_;

    // What the looks remember between them.
    FrameProgress progress_;
    std::unique_ptr<OutputActivity> activity_;
    qint64 quiet_ms_ = 0;
    bool stalled_ = false;
    QElapsedTimer look_clock_; // since the last look

    TiedChild child_;
};

// FFmpeg's diagnostic output from its log file: UTF-8 with undecodable bytes replaced, every
// line end (CR LF, lone CR, LF) turned into LF, white space trimmed at both ends. Empty when the
// file cannot be read.
QString read_ffmpeg_output(const QString& log_file);

// The last max_characters characters (code points, never half a surrogate pair) of text.
QString last_characters(const QString& text, qsizetype max_characters);

} // namespace converter
