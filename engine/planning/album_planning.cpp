/*
 * Turns a folder of MP3s into the plan of one album video: ordered tracks, a name and a cover
 * choice, and later the measured lengths. plan_album() comes first; measure_album() then fills in
 * the lengths and starts of its tracks, from which album_length() reads the total off the last
 * track. album_cover_file() goes by the cover type stored in the plan and has a picture extracted
 * or drawn only when it is called.
 */
#include "engine/planning/album_planning.h"

#include "engine/app_paths.h"
#include "engine/encoding/encoding_run.h"
#include "engine/encoding/encoding_steps.h"
#include "engine/encoding/song_decoding.h"
#include "engine/errors.h"
#include "engine/frame/standard_cover.h"
#include "engine/input_messages.h"
#include "engine/planning/album_order.h"
#include "engine/planning/folder_listing.h"
#include "engine/profiles.h"
#include "engine/songs/song_tags.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>

namespace converter {
namespace {

// What get_tags gives a song without an album.
const QString UNKNOWN_ALBUM = QStringLiteral("Unknown Album");

const QString TOO_MANY_SONGS =
    QStringLiteral("アルバム動画にまとめられるのは%1曲までです。\nこのフォルダーには%2曲のMP3があります。");
const QString TOO_LONG = QStringLiteral(
    "アルバム動画にまとめられるのは%1時間までです。\nこのフォルダーのMP3は合わせて%2あります。");

QString folder_name(const QString& folder)
{
    return QDir(folder).dirName();
}

} // namespace

AlbumPlan plan_album(const QString& folder, const AlbumOptions& options,
                     const std::atomic<bool>* cancel_event)
{
    validate_environment();
    const QString input = absolute_path(folder);
    if (!QFileInfo(input).isDir())
        throw ConversionError(INPUT_FOLDER_NOT_FOUND);
    const QStringList files = list_regular_files(input);
    const QStringList mp3_files = select_mp3_files(files);
    if (mp3_files.isEmpty())
        throw ConversionError(NO_MP3_IN_FOLDER);
    // Checked before any tag is read, so an oversized folder fails quickly.
    if (mp3_files.size() > MAX_ALBUM_SONGS) {
        // The English locale groups thousands, so the limit reads "1,000" whatever the system's
        // own settings are.
        const QLocale numbers(QLocale::English);
        throw ConversionError(
            TOO_MANY_SONGS.arg(numbers.toString(MAX_ALBUM_SONGS), numbers.toString(mp3_files.size())));
    }

    // Sorting needs only the positions; the full tags are read afterwards, in playing order.
    std::vector<AlbumEntry> entries;
    entries.reserve(static_cast<std::size_t>(mp3_files.size()));
    for (const QString& mp3 : mp3_files) {
        throw_if_cancelled(cancel_event);
        entries.push_back({mp3, get_track_position(mp3)});
    }

    AlbumPlan plan;
    plan.folder = input;
    for (AlbumEntry& entry : album_order(std::move(entries))) {
        throw_if_cancelled(cancel_event);
        AlbumTrack track;
        // Has to run before the path is moved out of the entry on the next line.
        track.tags = get_tags(entry.mp3_file);
        track.mp3_file = std::move(entry.mp3_file);
        plan.tracks.push_back(std::move(track));
    }
    // front() is valid because a folder without MP3s has already thrown. A song really tagged
    // "Unknown Album" is treated like one without an album and gives the folder's name.
    const QString first_album = plan.tracks.front().tags.album;
    plan.album_name = first_album != UNKNOWN_ALBUM ? first_album : folder_name(input);

    if (options.cover_file) {
        plan.cover = AlbumCover{COVER_TYPE_CHOSEN, absolute_path(*options.cover_file)};
    } else if (const std::optional<QString> common = CoverIndex(picture_files(files)).common_cover()) {
        plan.cover = AlbumCover{COVER_TYPE_COMMON, *common};
    } else {
        // The tracks are already in playing order, so the first hit is the earliest song with a
        // picture. Only the MP3's path is stored; album_cover_file() extracts the picture later.
        for (const AlbumTrack& track : plan.tracks) {
            throw_if_cancelled(cancel_event);
            if (has_embedded_cover(track.mp3_file)) {
                plan.cover = AlbumCover{COVER_TYPE_EMBEDDED, track.mp3_file};
                break;
            }
        }
        if (!plan.cover && options.standard_cover)
            plan.cover = AlbumCover{COVER_TYPE_STANDARD, QString()};
    }
    return plan;
}

void measure_album(AlbumPlan& plan, const std::atomic<bool>* cancel_event,
                   const std::function<void(int measured)>& on_measured)
{
    QStringList mp3_files;
    for (const AlbumTrack& track : plan.tracks)
        mp3_files.append(track.mp3_file);
    const std::vector<qint64> lengths = decoded_lengths(mp3_files, cancel_event, on_measured);
    // Lengths are matched to tracks by index, so the list passed for decoding must keep the order
    // of plan.tracks.
    for (std::size_t i = 0; i < plan.tracks.size(); ++i)
        plan.tracks[i].length = lengths[i];
    // The starts build on the lengths just set, and the total on the last track's start, so this
    // order matters. If the album proves too long, the plan keeps its measured values although the
    // check throws.
    place_tracks(plan.tracks);
    check_album_length(album_length(plan));
}

void check_album_length(qint64 samples)
{
    // Twelve hours are 43,200 seconds, which at 44.1 kHz makes 1,905,120,000 sample frames. An
    // album of exactly that length still passes.
    const qint64 limit =
        std::chrono::duration_cast<std::chrono::seconds>(MAX_ALBUM_LENGTH).count() * ALBUM_SAMPLE_RATE;
    if (samples > limit) {
        // Whole seconds rounded up: an album even a little too long never reads as the limit itself.
        const qint64 seconds = (samples + ALBUM_SAMPLE_RATE - 1) / ALBUM_SAMPLE_RATE;
        throw ConversionError(TOO_LONG.arg(MAX_ALBUM_LENGTH.count()).arg(timestamp_text(seconds)));
    }
}

qint64 album_length(const AlbumPlan& plan)
{
    return plan.tracks.empty() ? 0 : plan.tracks.back().start + plan.tracks.back().length;
}

QString album_cover_file(const AlbumPlan& plan, const QString& profile_name)
{
    if (!plan.cover)
        throw ConversionError(COVER_NOT_FOUND);
    if (plan.cover->type == COVER_TYPE_STANDARD)
        return create_album_standard_cover(plan.album_name, plan.folder, profile_name);
    // Chosen and common covers already name a picture file, while for an embedded one the file is
    // the MP3 itself.
    if (plan.cover->type != COVER_TYPE_EMBEDDED)
        return plan.cover->file;
    if (const std::optional<QString> embedded = extract_embedded_cover(plan.cover->file))
        return *embedded;
    throw ConversionError(COVER_NOT_FOUND);
}

} // namespace converter
