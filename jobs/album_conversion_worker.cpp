/*
 * Runs one album conversion and reports it through signals. make_album plans the tracks, measures
 * them, then encodes them into a single video, and the encoder's sample count is turned into a
 * song position and milliseconds for the progress display. Cancellation is handled inside
 * make_album; other exceptions end in run, which emits failed.
 */
#include "jobs/album_conversion_worker.h"

#include "engine/app_paths.h"
#include "engine/converter.h"
#include "engine/errors.h"
#include "jobs/album_texts.h"
#include "jobs/outcome_texts.h"

#include <QFileInfo>

#include <filesystem>

namespace gui {

namespace {

constexpr qint64 MILLISECONDS = 1000;

// How far the encoding has got: the songs encoded whole and the song being encoded.
struct Position {
    // Also the index of the song being encoded, as songs are encoded in track order.
    int completed = 0;
    QString current_song;
};

// Walks the tracks in order and stops at the first whose end lies beyond encoded_samples. With
// tracks covering 0 to 100 and 100 to 250, 100 samples give one completed song and the second as
// current. Once everything is encoded, current_song stays empty.
Position position_at(const std::vector<converter::AlbumTrack>& tracks, qint64 encoded_samples)
{
    Position position;
    for (const converter::AlbumTrack& track : tracks) {
        if (track.start + track.length > encoded_samples) {
            position.current_song = track.mp3_file;
            break;
        }
        ++position.completed;
    }
    return position;
}

qint64 samples_to_ms(qint64 samples)
{
    // Multiplies before dividing, so that parts of a second survive: half a second of samples
    // gives 500, not 0.
    return samples * MILLISECONDS / converter::ALBUM_SAMPLE_RATE;
}

} // namespace

AlbumConversionWorker::AlbumConversionWorker(AlbumRequest request, QObject* parent)
    : CancellableWorker(parent), request(std::move(request))
{
}

void AlbumConversionWorker::run()
{
    try {
        make_album();
    } catch (const converter::ConversionError& error) {
        Q_EMIT failed(error.message());
    } catch (...) {
        Q_EMIT failed(unexpected_error_message(converter::current_general_error_text()));
    }
    // Reached on every outcome, since both handlers above swallow the exception; it follows the
    // signal that tells the result.
    Q_EMIT finished();
}

void AlbumConversionWorker::make_album()
{
    // Work file paths are built from the work area current at the time of the call, so it is set
    // before any other step.
    converter::set_temp_directory(QFileInfo(request.output_file).absolutePath());

    converter::AlbumPlan plan;
    const int unknown_total = 0;
    try {
        plan = converter::plan_album(request.input_folder,
                                     converter::AlbumOptions{request.cover_file, request.standard_cover},
                                     &cancel_event);
    } catch (const converter::ConversionCancelled&) {
        Q_EMIT cancelled(0, unknown_total, cancelled_album_summary(0, unknown_total, QString()), {});
        return;
    }
    const int total = static_cast<int>(plan.tracks.size());
    // Comes before the skip check, so an album without a cover fails even when its output already
    // exists.
    if (!plan.cover)
        throw converter::ConversionError(album_without_cover_message());
    if (request.skip_existing && QFileInfo::exists(request.output_file)) {
        Q_EMIT completed(0, 0, skipped_album_summary(request.output_file));
        return;
    }

    // Declared outside the try so that the cancellation handler can still read how far the
    // encoding got; a stop while measuring finds zero songs and no current one.
    Position position;
    try {
        Q_EMIT measuring(0, total);
        converter::measure_album(plan, &cancel_event,
                                 [&](int measured) { Q_EMIT measuring(measured, total); });
        const qint64 total_ms = samples_to_ms(converter::album_length(plan));
        position.current_song = plan.tracks.front().mp3_file;
        Q_EMIT progress(0, total, 0, total_ms, position.current_song);
        const QString cover = converter::album_cover_file(plan, request.profile_name);
        converter::convert_album(plan.tracks, cover, request.output_file, request.profile_name,
                                 plan.album_name, &cancel_event, [&](qint64 encoded_samples) {
                                     position = position_at(plan.tracks, encoded_samples);
                                     // The time is capped at total_ms so that the display never
                                     // runs past the album's length.
                                     Q_EMIT progress(position.completed, total,
                                                     std::min(samples_to_ms(encoded_samples), total_ms),
                                                     total_ms, position.current_song);
                                 });
    } catch (const converter::ConversionCancelled& cancellation) {
        Q_EMIT cancelled(0, total - position.completed,
                         cancelled_album_summary(position.completed, total, position.current_song,
                                                 cancellation.left_behind()),
                         cancellation.left_behind());
        return;
    }
    Q_EMIT progress(total, total, samples_to_ms(converter::album_length(plan)),
                    samples_to_ms(converter::album_length(plan)), QString());
    Q_EMIT completed(total, 0, completed_album_summary(plan, request.output_file));
}

} // namespace gui
