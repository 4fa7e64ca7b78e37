#include "engine/encoding/encoding_run.h"

#include "engine/app_paths.h"
#include "engine/encoding/encoding_steps.h"
#include "engine/encoding/ffmpeg_command.h"
#include "engine/encoding/ffmpeg_process.h"
#include "engine/errors.h"
#include "engine/file_lock.h"
#include "engine/file_names.h"
#include "engine/frame/info_panel.h"
#include "engine/input_messages.h"
#include "engine/profiles.h"
#include "engine/text/font.h"
#include "engine/work_area.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <optional>

namespace converter {
namespace {

const QString NOT_AN_MP3 = QStringLiteral("MP3形式のファイルを選択してください。");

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

// FFmpeg's run and the rename of its video. FFmpeg has ended, and its process is gone, when this
// returns or throws.
void encode(RunFiles& files, const QString& mp3, const QString& cover, const QString& output,
            const VideoProfile& profile, const SongTags& tags, const HeldLock& output_lock,
            const std::atomic<bool>* cancel_event)
{
    files.info_image = info_image_path(profile.name, mp3);
    ensure_temp_dir();
    create_info_image(files.info_image, tags.title, tags.artist, tags.album, profile);
    throw_if_cancelled(cancel_event);

    ensure_temp_dir();
    files.converting_output = ffmpeg_output_path(mp3);
    remove_quietly(files.converting_output);

    const QString program = QFileInfo(ffmpeg_executable()).absoluteFilePath();
    const QStringList arguments =
        ffmpeg_arguments(profile, cover, files.info_image, mp3, files.converting_output);

    files.log_file = ffmpeg_log_path(mp3);

    FfmpegProcess ffmpeg;
    try {
        ffmpeg.start(program, arguments, files.log_file, files.converting_output);
    } catch (const FileSystemError&) {
        throw start_or_save_failure(std::current_exception());
    }
    const FfmpegProcess::End end = ffmpeg.wait_for_exit(cancel_event, stall_limit());
    finish_encoding(end, files.converting_output, files.log_file, output, output_lock, cancel_event);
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
    run_naming_what_stays([&] { encode(files, mp3, cover, output, profile, tags, output_lock, cancel_event); },
                          [&] { return files.remove(); });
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
    validate_cover_path(cover_file);
    validate_output_name(output_file);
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
    check_cover_picture(cover);
    throw_if_cancelled(cancel_event);

    create_folder(QFileInfo(output).path());
    const HeldLock output_lock = lock_output(output);
    const SongTags tags = get_tags(mp3);
    throw_if_cancelled(cancel_event);
    render_and_encode(mp3, cover, output, profile, tags, output_lock, cancel_event);
    require_final_output(output);
    return tags;
}

} // namespace converter
