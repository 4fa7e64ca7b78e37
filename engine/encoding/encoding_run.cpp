#include "engine/encoding/encoding_run.h"

#include "engine/app_paths.h"
#include "engine/encoding/converting_output.h"
#include "engine/encoding/ffmpeg_command.h"
#include "engine/encoding/ffmpeg_process.h"
#include "engine/encoding/mp4_check.h"
#include "engine/errors.h"
#include "engine/file_lock.h"
#include "engine/file_names.h"
#include "engine/held_files.h"
#include "engine/frame/info_panel.h"
#include "engine/input_messages.h"
#include "engine/pictures/cover_acceptance.h"
#include "engine/profiles.h"
#include "engine/text/font.h"
#include "engine/work_area.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <optional>
#include <system_error>

namespace converter {
namespace {

const QString NOT_AN_MP3 = QStringLiteral("MP3形式のファイルを選択してください。");
const QString NOT_A_COVER_PICTURE = QStringLiteral("ジャケット画像はJPG、JPEG、PNG形式を選択してください。");
const QString COVER_DAMAGED =
    QStringLiteral("ジャケット画像を読み込めませんでした。\n画像ファイルが壊れているか、大きすぎます。");
const QString NOT_AN_MP4 = QStringLiteral("保存先の拡張子は.mp4にしてください。");
const QString START_OR_SAVE_FAILED = QStringLiteral("ffmpegを起動またはMP4を保存できませんでした。");
const QString ENCODING_FAILED = QStringLiteral("MP4変換に失敗しました。\n\n%1");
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

constexpr qsizetype MAX_FFMPEG_OUTPUT_CHARACTERS = 1800;
constexpr int FONT_CHECK_SIZE = 32;

QString missing_ffmpeg_message()
{
    const QString text = QStringLiteral(
        "同梱されている%1が見つかりません。\n\n%2 と同じフォルダー内の次の場所を確認してください。\n%3");
#ifdef Q_OS_WIN
    return text.arg(QStringLiteral("ffmpeg.exe"), QStringLiteral("Kovalin.exe"),
                    QStringLiteral("ffmpeg\\ffmpeg.exe"));
#else
    const QString executable = QCoreApplication::instance()
                                   ? QCoreApplication::applicationFilePath()
                                   : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return text.arg(QStringLiteral("ffmpeg"), QFileInfo(executable).fileName(),
                    QStringLiteral("ffmpeg/ffmpeg"));
#endif
}

bool is_regular_file(const QString& path)
{
    return QFileInfo(path).isFile();
}

bool is_cancelled(const std::atomic<bool>* cancel_event)
{
    return cancel_event && cancel_event->load();
}

void throw_if_cancelled(const std::atomic<bool>* cancel_event)
{
    if (is_cancelled(cancel_event))
        throw ConversionCancelled();
}

std::atomic<std::chrono::milliseconds::rep>& stall_limit_ms()
{
    static std::atomic<std::chrono::milliseconds::rep> limit{DEFAULT_STALL_LIMIT.count()};
    return limit;
}

// The intermediate files of one run, all in this process's own folder of the work area. Whatever
// happens, they are removed when the run ends, with a moment's patience for a file that another
// program (a virus scanner, the indexer) holds open; the final MP4 is never among them.
struct RunFiles {
    QString info_image;
    QString converting_output;
    QString log_file;

    RunFiles() = default;
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;
    ~RunFiles() { remove(); }

    // Removes what is left of the files; returns the video when it could not be removed.
    std::optional<QString> remove() noexcept
    {
        std::optional<QString> video_left;
        if (!remove_work_file(converting_output))
            video_left = converting_output;
        remove_work_file(log_file);
        remove_work_file(info_image);
        converting_output.clear();
        log_file.clear();
        info_image.clear();
        return video_left;
    }
};

// A failure whose run left its video behind names the file, so that nobody looks for it in vain
// or believes it gone. An output taken over by another run stays that kind of failure.
[[noreturn]] void rethrow_naming(const QString& video_left)
{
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

// The run's hold on its output: one run at a time may write the temporary file and give the final
// name. A second run for the same output stops here, before it touches anything, and names the
// lock file, so that a user can delete one that is truly stale.
HeldLock lock_output(const QString& output)
{
    const QString lock_file = output_lock_path(output);
    std::unique_ptr<QLockFile> lock;
    try {
        lock = try_take_lock(lock_file);
    } catch (const FileSystemError&) {
        throw ConversionError(START_OR_SAVE_FAILED, std::current_exception());
    }
    if (!lock) {
        throw OutputInUse(
            OUTPUT_IN_USE.arg(QDir::toNativeSeparators(output), QDir::toNativeSeparators(lock_file)));
    }
    return HeldLock(std::move(lock));
}

// A headline with the end of FFmpeg's log.
QString ffmpeg_message(const QString& headline, const QString& log_file)
{
    return headline.arg(last_characters(read_ffmpeg_output(log_file), MAX_FFMPEG_OUTPUT_CHARACTERS));
}

void replace_by_rename(const QString& from, const QString& to)
{
    std::error_code error;
    rename_replacing_patiently(from, to, error);
    if (error) {
        const FileSystemError cause(QStringLiteral("[Errno %1] %2: '%3' -> '%4'")
                                        .arg(error.value())
                                        .arg(QString::fromStdString(error.message()), from, to));
        throw ConversionError(START_OR_SAVE_FAILED, std::make_exception_ptr(cause));
    }
}

// A run whose lock another process took over leaves the output, and the lock, to that process.
void require_own_lock(const HeldLock& output_lock, const QString& output)
{
    if (!output_lock.still_held()) {
        throw OutputInUse(OUTPUT_TAKEN_OVER.arg(QDir::toNativeSeparators(output),
                                                QDir::toNativeSeparators(output_lock.file_name())));
    }
}

// FFmpeg's run and the rename of its video. FFmpeg has ended, and its process is gone, when this
// returns or throws.
void encode(RunFiles& files, const QString& mp3, const QString& cover, const QString& output,
            const VideoProfile& profile, const HeldLock& output_lock, const std::atomic<bool>* cancel_event)
{
    const QString program = QFileInfo(ffmpeg_executable()).absoluteFilePath();
    const QStringList arguments =
        ffmpeg_arguments(profile, cover, files.info_image, mp3, files.converting_output);

    files.log_file = ffmpeg_log_path(mp3);

    FfmpegProcess ffmpeg;
    try {
        ffmpeg.start(program, arguments, files.log_file, files.converting_output);
    } catch (const FileSystemError&) {
        throw ConversionError(START_OR_SAVE_FAILED, std::current_exception());
    }
    const FfmpegProcess::End end =
        ffmpeg.wait_for_exit(cancel_event, std::chrono::milliseconds(stall_limit_ms().load()));
    const bool finished_video = end == FfmpegProcess::End::Succeeded &&
                                is_regular_file(files.converting_output) &&
                                is_complete_mp4(files.converting_output);
    // A signal that reached FFmpeg and us together may have ended FFmpeg first: the user's
    // cancellation wins over whatever failure FFmpeg left, but a finished video is kept.
    if (!finished_video)
        throw_if_cancelled(cancel_event);
    if (end == FfmpegProcess::End::Stalled)
        throw ConversionError(ffmpeg_message(NO_RESPONSE, files.log_file));
    if (end == FfmpegProcess::End::Failed)
        throw ConversionError(ffmpeg_message(ENCODING_FAILED, files.log_file));
    if (!is_regular_file(files.converting_output))
        throw ConversionError(NO_TEMPORARY_OUTPUT);
    // Only a complete MP4 may take the final name, and with it the place of the user's file.
    if (!finished_video)
        throw ConversionError(ffmpeg_message(ENCODING_FAILED, files.log_file));
    require_own_lock(output_lock, output);
    replace_by_rename(files.converting_output, output);
}

// Everything from the info panel to the renamed MP4, under the output's lock. FFmpeg writes the
// video inside this process's own folder of the work area, which nobody else may write to, and
// only the finished file is renamed into the output folder. The run's files are removed on the way
// out, after FFmpeg has been stopped; a video that stays is named in what the run throws.
void render_and_encode(const QString& mp3, const QString& cover, const QString& output,
                       const VideoProfile& profile, const SongTags& tags, const HeldLock& output_lock,
                       const std::atomic<bool>* cancel_event)
{
    RunFiles files;
    try {
        files.info_image = info_image_path(profile.name, mp3);
        ensure_temp_dir();
        create_info_image(files.info_image, tags.title, tags.artist, tags.album, profile);
        throw_if_cancelled(cancel_event);

        ensure_temp_dir();
        files.converting_output = ffmpeg_output_path(mp3);
        remove_work_file(files.converting_output);
        encode(files, mp3, cover, output, profile, output_lock, cancel_event);
    } catch (const ConversionError&) {
        if (const std::optional<QString> video_left = files.remove())
            rethrow_naming(*video_left);
        throw;
    } catch (const ConversionCancelled&) {
        if (const std::optional<QString> video_left = files.remove())
            rethrow_naming(*video_left);
        throw;
    }
}

// A file that only carries a picture's extension is refused before FFmpeg starts, with the
// message for the wrong kind of picture, and so is a damaged or oversized picture (see
// full_decode_verdict).
bool is_readable_cover(const QString& cover_file)
{
    QImageReader reader(cover_file);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format();
    return reader.canRead() && (format == "jpeg" || format == "png") && reader.size().isValid();
}

} // namespace

void validate_environment()
{
    if (!is_regular_file(ffmpeg_executable()))
        throw ConversionError(missing_ffmpeg_message());
}

void validate_font()
{
    // Any size will do: the file is opened and read as a font either way.
    load_font(FONT_CHECK_SIZE);
}

void validate_single_files(const QString& mp3_file, const QString& cover_file, const QString& output_file)
{
    validate_environment();
    if (!is_regular_file(mp3_file))
        throw ConversionError(missing_mp3_message(mp3_file));
    if (lower_extension(QFileInfo(mp3_file).fileName()) != QLatin1String(".mp3"))
        throw ConversionError(NOT_AN_MP3);
    if (!is_regular_file(cover_file))
        throw ConversionError(missing_cover_message(cover_file));
    if (!image_extensions().contains(lower_extension(QFileInfo(cover_file).fileName())))
        throw ConversionError(NOT_A_COVER_PICTURE);
    if (lower_extension(QFileInfo(output_file).fileName()) != QLatin1String(".mp4"))
        throw ConversionError(NOT_AN_MP4);
}

SongTags convert(const QString& mp3_file, const QString& cover_file, const QString& output_file,
                 const QString& profile_name, const std::atomic<bool>* cancel_event)
{
    const QString mp3 = absolute_path(mp3_file);
    const QString cover = absolute_path(cover_file);
    const QString output = absolute_path(output_file);

    set_temp_directory(QFileInfo(output).path());
    const VideoProfile profile = get_profile(profile_name);
    validate_single_files(mp3, cover, output);
    if (!is_readable_cover(cover))
        throw ConversionError(NOT_A_COVER_PICTURE);
    if (full_decode_verdict(cover) != DecodeVerdict::Clean)
        throw ConversionError(COVER_DAMAGED);
    throw_if_cancelled(cancel_event);

    create_folder(QFileInfo(output).path());
    const HeldLock output_lock = lock_output(output);
    const SongTags tags = get_tags(mp3);
    throw_if_cancelled(cancel_event);
    render_and_encode(mp3, cover, output, profile, tags, output_lock, cancel_event);
    if (!is_regular_file(output))
        throw ConversionError(NO_FINAL_OUTPUT);
    return tags;
}

void set_stall_limit_for_testing(std::chrono::milliseconds limit)
{
    stall_limit_ms().store(limit.count() > 0 ? limit.count() : DEFAULT_STALL_LIMIT.count());
}

} // namespace converter
