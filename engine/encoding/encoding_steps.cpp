/*
 * Holds the checks and finishing steps around an FFmpeg run and turns their failures into Japanese
 * messages for the user. An encoding checks its cover and output name, takes the output's lock,
 * lets FFmpeg write a temporary video, and hands FFmpeg's end to finish_encoding, which alone
 * decides between success, cancellation and failure. The lock has to be held from before the
 * temporary file is touched until the rename is done. The only state shared here is the stall
 * limit.
 */
#include "engine/encoding/encoding_steps.h"

#include "engine/app_paths.h"
#include "engine/encoding/converting_output.h"
#include "engine/encoding/encoding_run.h"
#include "engine/encoding/mp4_check.h"
#include "engine/errors.h"
#include "engine/file_names.h"
#include "engine/held_files.h"
#include "engine/input_messages.h"
#include "engine/long_paths.h"
#include "engine/pictures/cover_acceptance.h"
#include "engine/work_area.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <system_error>

namespace converter {
namespace {

const QString NOT_A_COVER_PICTURE = QStringLiteral("ジャケット画像はJPG、JPEG、PNG形式を選択してください。");
const QString COVER_DAMAGED =
    QStringLiteral("ジャケット画像を読み込めませんでした。\n画像ファイルが壊れているか、大きすぎます。");
const QString NOT_AN_MP4 = QStringLiteral("保存先の拡張子は.mp4にしてください。");
const QString START_OR_SAVE_FAILED = QStringLiteral("ffmpegを起動またはMP4を保存できませんでした。");
const QString ENCODING_FAILED = QStringLiteral("MP4変換に失敗しました。\n\n%1");
// The sixty seconds are written into the text, not taken from stall_limit(), so a change of the
// default limit needs a change here too.
const QString NO_RESPONSE = QStringLiteral("FFmpegが60秒以上応答しなかったため、変換を中止しました。\n\n%1");
const QString NO_TEMPORARY_OUTPUT =
    QStringLiteral("変換処理は終了しましたが、一時MP4ファイルを確認できません。");
const QString NO_FINAL_OUTPUT = QStringLiteral("変換処理は終了しましたが、MP4ファイルを確認できません。");
const QString OUTPUT_TAKEN_OVER = QStringLiteral(
    "この変換が止まっている間に、同じ保存先のMP4の作成を別の変換が引き継いだため、この変換を中止しました。"
    "\n\n%1\n\nロックファイル：%2");
const QString OUTPUT_IN_USE = QStringLiteral(
    "同じ保存先のMP4を別の変換が作成中です。\n\n%1\n\nその変換が終わってから、もう一度お試しください。"
    "\n\nロックファイル：%2");

// The end of a failure's message when the run's video could not be removed.
const QString VIDEO_LEFT_BEHIND = QStringLiteral(
    "\n\n一時MP4ファイルを削除できませんでした。ほかのプログラムが使用している可能性があります。\n%1");

// Counted by last_characters, which takes a surrogate pair as one character: 1800 emoji are kept
// whole, as 3600 QChars.
constexpr qsizetype MAX_FFMPEG_OUTPUT_CHARACTERS = 1800;

bool is_regular_file(const QString& path)
{
    return QFileInfo(path).isFile();
}

// A null flag means that the run cannot be cancelled.
bool is_cancelled(const std::atomic<bool>* cancel_event)
{
    return cancel_event && cancel_event->load();
}

// A file that only carries a picture's extension is refused with the message for the wrong kind
// of picture.
bool is_readable_cover(const QString& cover_file)
{
    QImageReader reader(cover_file);
    // The content decides, not the name: a PNG called "a.jpg" passes, a GIF called "a.png" does
    // not.
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    return reader.canRead() && (format == "jpeg" || format == "png") && reader.size().isValid();
}

// A run whose lock another process took over leaves the output, and the lock, to that process.
void require_own_lock(const HeldLock& output_lock, const QString& output)
{
    if (!output_lock.still_held()) {
        throw OutputInUse(OUTPUT_TAKEN_OVER.arg(QDir::toNativeSeparators(output),
                                                QDir::toNativeSeparators(output_lock.file_name())));
    }
}

// Throws again the failure or cancellation being handled, naming the video that stayed. An output
// taken over by another run stays that kind of failure.
[[noreturn]] void rethrow_naming(const QString& video_left)
{
    // The bare throw needs an exception in flight, so this may only be called from inside a catch
    // block; elsewhere it would end the program. OutputInUse has to be caught before
    // ConversionError, or it would be thrown on as the general kind.
    try {
        throw;
    } catch (const ConversionCancelled&) {
        throw ConversionCancelled({video_left});
    } catch (const OutputInUse& error) {
        throw OutputInUse(error.message() + VIDEO_LEFT_BEHIND.arg(QDir::toNativeSeparators(video_left)),
                          std::current_exception());
    } catch (const ConversionError& error) {
        throw ConversionError(error.message() + VIDEO_LEFT_BEHIND.arg(QDir::toNativeSeparators(video_left)),
                              std::current_exception());
    }
}

// Atomic because the limit may be set on one thread while a worker reads it; the local static is
// ready at its first use, whichever file asks first.
std::atomic<std::chrono::milliseconds::rep>& stall_limit_ms()
{
    static std::atomic<std::chrono::milliseconds::rep> limit{DEFAULT_STALL_LIMIT.count()};
    return limit;
}

} // namespace

std::chrono::milliseconds stall_limit()
{
    return std::chrono::milliseconds(stall_limit_ms().load());
}

void set_stall_limit_for_testing(std::chrono::milliseconds limit)
{
    stall_limit_ms().store(limit.count() > 0 ? limit.count() : DEFAULT_STALL_LIMIT.count());
}

void validate_cover_path(const QString& cover_file)
{
    // Existence comes first: a missing "cover.txt" is reported as missing, not as the wrong kind
    // of picture.
    if (!is_regular_file(cover_file))
        throw ConversionError(missing_cover_message(cover_file));
    if (!image_extensions().contains(lower_extension(QFileInfo(cover_file).fileName())))
        throw ConversionError(NOT_A_COVER_PICTURE);
}

void validate_output_name(const QString& output_file)
{
    if (lower_extension(QFileInfo(output_file).fileName()) != QLatin1String(".mp4"))
        throw ConversionError(NOT_AN_MP4);
}

void check_cover_picture(const QString& cover_file)
{
    // The cheap look at the format goes before the full decode and picks the message: a text file
    // named "a.png" is the wrong kind, while a JPEG with a good header and broken data is damaged.
    if (!is_readable_cover(cover_file))
        throw ConversionError(NOT_A_COVER_PICTURE);
    if (full_decode_verdict(cover_file) != DecodeVerdict::Clean)
        throw ConversionError(COVER_DAMAGED);
}

void throw_if_cancelled(const std::atomic<bool>* cancel_event)
{
    if (is_cancelled(cancel_event))
        throw ConversionCancelled();
}

void remove_quietly(const QString& path)
{
    remove_work_file(path);
}

// remove_files runs inside the handler, so the original exception is still current: it is thrown
// on unchanged when nothing stayed, or rebuilt by rethrow_naming with the video's path.
void run_naming_what_stays(const std::function<void()>& encoding,
                           const std::function<std::optional<QString>()>& remove_files)
{
    try {
        encoding();
    } catch (const ConversionError&) {
        if (const std::optional<QString> video_left = remove_files())
            rethrow_naming(*video_left);
        throw;
    } catch (const ConversionCancelled&) {
        if (const std::optional<QString> video_left = remove_files())
            rethrow_naming(*video_left);
        throw;
    }
}

HeldLock lock_output(const QString& output_file)
{
    const QString lock_file = output_lock_path(output_file);
    std::unique_ptr<QLockFile> lock;
    try {
        lock = try_take_lock(lock_file);
    } catch (const FileSystemError&) {
        throw ConversionError(START_OR_SAVE_FAILED, std::current_exception());
    }
    // No lock without an error means that another run holds it; a lock file that could not be made
    // was reported above as a save failure.
    if (!lock) {
        throw OutputInUse(
            OUTPUT_IN_USE.arg(QDir::toNativeSeparators(output_file), QDir::toNativeSeparators(lock_file)));
    }
    // The caller owns the lock from here and has to keep it alive until the output is in place.
    return HeldLock(std::move(lock));
}

ConversionError start_or_save_failure(std::exception_ptr cause)
{
    return ConversionError(START_OR_SAVE_FAILED, std::move(cause));
}

ConversionError stalled_failure(const QString& log_file)
{
    return ConversionError(ffmpeg_message(NO_RESPONSE, log_file));
}

QString ffmpeg_message(const QString& headline, const QString& log_file)
{
    // A log that cannot be opened reads as empty, so the headline then stands alone.
    return headline.arg(last_characters(read_ffmpeg_output(log_file), MAX_FFMPEG_OUTPUT_CHARACTERS));
}

void replace_by_rename(const QString& from, const QString& to)
{
    std::error_code error;
    rename_replacing_patiently(from, to, error);
    if (error) {
        // The three texts are filled in by one arg call, so a path that itself contains "%4" is
        // not substituted again. The user sees the general message; the error number and both
        // paths travel in the cause.
        const FileSystemError cause(QStringLiteral("[Errno %1] %2: '%3' -> '%4'")
                                        .arg(error.value())
                                        .arg(QString::fromStdString(error.message()), from, to));
        throw ConversionError(START_OR_SAVE_FAILED, std::make_exception_ptr(cause));
    }
}

void finish_encoding(FfmpegProcess::End end, const QString& video, const QString& log_file,
                     const QString& output_file, const HeldLock& output_lock,
                     const std::atomic<bool>* cancel_event)
{
    // The file is examined only after a successful exit. With the cancel flag set, a complete MP4
    // still goes on to the rename, whereas a failed, stalled or incomplete run ends as cancelled.
    const bool finished_video =
        end == FfmpegProcess::End::Succeeded && is_regular_file(video) && is_complete_mp4(video);
    // A signal that reached FFmpeg and us together may have ended FFmpeg first: the user's
    // cancellation wins over whatever failure FFmpeg left, but a finished video is kept.
    if (!finished_video)
        throw_if_cancelled(cancel_event);
    if (end == FfmpegProcess::End::Stalled)
        throw stalled_failure(log_file);
    if (end == FfmpegProcess::End::Failed)
        throw ConversionError(ffmpeg_message(ENCODING_FAILED, log_file));
    // Only a successful exit gets this far, so what remains is to tell a video that is absent from
    // one that is there but incomplete.
    if (!is_regular_file(video))
        throw ConversionError(NO_TEMPORARY_OUTPUT);
    // Only a complete MP4 may take the final name, and with it the place of the user's file.
    if (!finished_video)
        throw ConversionError(ffmpeg_message(ENCODING_FAILED, log_file));
    // Checked right before the rename, since the lock may have been taken over during a long
    // standstill; renaming then would replace the other run's output.
    require_own_lock(output_lock, output_file);
    replace_by_rename(video, output_file);
}

void require_final_output(const QString& output_file)
{
    if (!is_regular_file(output_file))
        throw ConversionError(NO_FINAL_OUTPUT);
}

} // namespace converter
