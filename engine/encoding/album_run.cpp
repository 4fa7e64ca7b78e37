#include "engine/encoding/album_run.h"

#include "engine/app_paths.h"
#include "engine/encoding/encoding_run.h"
#include "engine/encoding/encoding_steps.h"
#include "engine/encoding/ffmpeg_command.h"
#include "engine/encoding/ffmpeg_process.h"
#include "engine/encoding/song_decoding.h"
#include "engine/errors.h"
#include "engine/file_names.h"
#include "engine/frame/info_panel.h"
#include "engine/profiles.h"
#include "engine/work_area.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <optional>

namespace converter {
namespace {

constexpr int DECODER_WAIT_MS = 20;
constexpr qint64 SILENCE_BLOCK_BYTES = 1024 * 1024;
constexpr qint64 MICROSECONDS = 1000000;

// The intermediate files of one album run, all in this process's own folder of the work area:
// removed when the run ends, however it ends, with a moment's patience for a file that another
// program holds open.
struct AlbumFiles {
    QStringList panels;
    QString panel_list;
    QString chapters;
    QString tracklist;
    QString decoder_log;
    QString video;
    QString log_file;

    AlbumFiles() = default;
    AlbumFiles(const AlbumFiles&) = delete;
    AlbumFiles& operator=(const AlbumFiles&) = delete;
    ~AlbumFiles() { remove(); }

    // Removes what is left of the files; returns the video when it could not be removed.
    std::optional<QString> remove() noexcept
    {
        std::optional<QString> video_left;
        if (!remove_work_file(video))
            video_left = video;
        for (const QString& path : {log_file, decoder_log, tracklist, chapters, panel_list})
            remove_work_file(path);
        for (const QString& panel : panels)
            remove_work_file(panel);
        video.clear();
        log_file.clear();
        decoder_log.clear();
        tracklist.clear();
        chapters.clear();
        panel_list.clear();
        panels.clear();
        return video_left;
    }
};

void write_text_file(const QString& path, const QString& text)
{
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        const FileSystemError cause(QStringLiteral("%1: '%2'").arg(file.errorString(), path));
        throw start_or_save_failure(std::make_exception_ptr(cause));
    }
}

QString system_line_end()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\r\n");
#else
    return QStringLiteral("\n");
#endif
}

// Hands FFmpeg the album's sound: each song as its decoder gives it, exactly as long as it was
// measured, so that every panel and chapter stays where it was placed (a song that now gives more
// is cut, one that gives less is filled with silence). Returns false when FFmpeg ended early.
bool feed_sound(FfmpegProcess& encoder, const std::vector<AlbumTrack>& tracks, const QString& decoder_log,
                const std::atomic<bool>* cancel_event)
{
    for (const AlbumTrack& track : tracks) {
        SongDecoder decoder(track.mp3_file, decoder_log);
        qint64 left = track.length * BYTES_PER_SAMPLE_FRAME;
        QElapsedTimer quiet;
        quiet.start();
        for (;;) {
            throw_if_cancelled(cancel_event);
            QByteArray bytes = decoder.read(DECODER_WAIT_MS);
            if (bytes.isEmpty()) {
                if (decoder.finished())
                    break;
                if (quiet.elapsed() > stall_limit().count())
                    throw stalled_failure(decoder_log);
                if (!encoder.feed({}, cancel_event, stall_limit()))
                    return false;
                continue;
            }
            quiet.start();
            if (bytes.size() > left)
                bytes.truncate(left);
            left -= bytes.size();
            if (!encoder.feed(bytes, cancel_event, stall_limit()))
                return false;
        }
        if (!decoder.succeeded())
            throw undecodable_song(track.mp3_file, decoder_log);
        const QByteArray silence(static_cast<qsizetype>(std::min(left, SILENCE_BLOCK_BYTES)), '\0');
        for (; left > 0; left -= std::min(left, SILENCE_BLOCK_BYTES)) {
            if (!encoder.feed(QByteArrayView(silence).first(std::min(left, SILENCE_BLOCK_BYTES)),
                              cancel_event, stall_limit()))
                return false;
        }
    }
    return true;
}

// The panels, the lists, FFmpeg's run fed with the songs' sound, and the renames of the video
// and the tracklist. FFmpeg has ended, and its process is gone, when this returns or throws.
void encode_album(AlbumFiles& files, const std::vector<AlbumTrack>& tracks, const QString& cover,
                  const QString& output, const VideoProfile& profile, const QString& heading,
                  const HeldLock& output_lock, const std::atomic<bool>* cancel_event,
                  const std::function<void(qint64 encoded_samples)>& on_progress)
{
    ensure_temp_dir();
    QStringList panel_names;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        throw_if_cancelled(cancel_event);
        // No extension: FFmpeg tells the kind from the content and reads the file as named.
        const QString panel = album_file_path(output, QStringLiteral("panel_%1").arg(i + 1));
        files.panels.append(panel);
        panel_names.append(QFileInfo(panel).fileName());
        const SongTags& tags = tracks[i].tags;
        create_info_image(panel, tags.title, tags.artist, tags.album, profile);
    }
    files.panel_list = album_file_path(output, QStringLiteral("panels.ffconcat"));
    write_text_file(files.panel_list, panel_list_text(tracks, panel_names));
    files.chapters = album_file_path(output, QStringLiteral("chapters.txt"));
    write_text_file(files.chapters, chapters_text(tracks));
    files.tracklist = album_file_path(output, QStringLiteral("tracklist.txt"));
    write_text_file(files.tracklist, tracklist_text(heading, tracks, system_line_end()));
    throw_if_cancelled(cancel_event);

    files.decoder_log = album_file_path(output, QStringLiteral("decoder.log"));
    files.video = ffmpeg_output_path(output);
    remove_quietly(files.video);
    files.log_file = ffmpeg_log_path(output);

    FfmpegProcess encoder;
    if (on_progress) {
        encoder.on_output_time([&on_progress](qint64 out_time_us) {
            on_progress(out_time_us * ALBUM_SAMPLE_RATE / MICROSECONDS);
        });
    }
    try {
        encoder.start(QFileInfo(ffmpeg_executable()).absoluteFilePath(),
                      album_ffmpeg_arguments(profile, cover, files.panel_list, files.chapters, files.video),
                      files.log_file, files.video, FfmpegProcess::Input::Fed);
    } catch (const FileSystemError&) {
        throw start_or_save_failure(std::current_exception());
    }
    // An FFmpeg that ended before it had all the sound failed, and its end says why.
    if (feed_sound(encoder, tracks, files.decoder_log, cancel_event))
        encoder.close_input();
    const FfmpegProcess::End end = encoder.wait_for_exit(cancel_event, stall_limit());
    finish_encoding(end, files.video, files.log_file, output, output_lock, cancel_event);
    replace_by_rename(files.tracklist, tracklist_path(output));
}

} // namespace

QString tracklist_path(const QString& output_file)
{
    const QFileInfo output(output_file);
    return output.dir().filePath(split_file_name(output.fileName()).base + QStringLiteral("_tracklist.txt"));
}

void convert_album(const std::vector<AlbumTrack>& tracks, const QString& cover_file,
                   const QString& output_file, const QString& profile_name, const QString& heading,
                   const std::atomic<bool>* cancel_event,
                   const std::function<void(qint64 encoded_samples)>& on_progress)
{
    const QString cover = absolute_path(cover_file);
    const QString output = absolute_path(output_file);

    set_temp_directory(QFileInfo(output).path());
    const VideoProfile profile = get_profile(profile_name);
    validate_environment();
    validate_cover_path(cover);
    validate_output_name(output);
    check_cover_picture(cover);
    throw_if_cancelled(cancel_event);

    create_folder(QFileInfo(output).path());
    const HeldLock output_lock = lock_output(output);

    AlbumFiles files;
    run_naming_what_stays(
        [&] { encode_album(files, tracks, cover, output, profile, heading, output_lock, cancel_event, on_progress); },
        [&] { return files.remove(); });
    require_final_output(output);
}

} // namespace converter
