#include "jobs/batch_conversion_worker.h"

#include "engine/app_paths.h"
#include "engine/converter.h"
#include "engine/errors.h"
#include "engine/file_lock.h"
#include "engine/work_area.h"
#include "jobs/batch_summary.h"
#include "jobs/song_conversions.h"

#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace gui {

namespace {

const QString UNEXPECTED_BATCH_ERROR = QStringLiteral("一括変換中に予期しないエラーが発生しました。\n\n%1");

// Whether another run holds the output's lock, that is, makes it right now. The lock is taken
// only for the look and given up at once; when it cannot be looked at, the song's own run meets
// the reason and reports it.
bool is_being_made(const QString& output_file)
{
    try {
        return converter::try_take_lock(converter::output_lock_path(output_file)) == nullptr;
    } catch (...) {
        return false;
    }
}

} // namespace

BatchConversionWorker::BatchConversionWorker(QString input_folder, QString output_folder,
                                             QString profile_name, QString overwrite_mode,
                                             bool use_standard_for_missing, BatchRunOptions options,
                                             QObject* parent)
    : CancellableWorker(parent), input_folder(std::move(input_folder)),
      output_folder(std::move(output_folder)), profile_name(std::move(profile_name)),
      overwrite_mode(std::move(overwrite_mode)), use_standard_for_missing(use_standard_for_missing),
      options(std::move(options))
{
}

void BatchConversionWorker::run()
{
    try {
        convert_all();
    } catch (const converter::ConversionError& error) {
        Q_EMIT failed(error.message());
    } catch (...) {
        Q_EMIT failed(UNEXPECTED_BATCH_ERROR.arg(converter::current_general_error_text()));
    }
    Q_EMIT finished();
}

void BatchConversionWorker::convert_all()
{
    // Every song goes into the same output folder, so the songs running at once share this one
    // work area; their intermediate files are named by their own MP3 and each run removes only
    // its own. The area is cleaned only after the batch.
    converter::set_temp_directory(output_folder);
    std::error_code error;
    converter::create_folders(output_folder, error);
    if (error)
        throw std::filesystem::filesystem_error("create_directories", converter::to_fs_path(output_folder), error);

    const converter::BatchPlan plan = converter::build_batch_items(
        input_folder, output_folder, profile_name, use_standard_for_missing, nullptr, options.shard);
    // A shard without any song of the folder has nothing to do, which is no failure.
    if (plan.items.empty() && !plan.missing.empty())
        throw converter::ConversionError(no_convertible_songs_message(plan.missing));

    // A font that is missing or broken fails the batch once, with its own message, instead of
    // every song in turn.
    if (!plan.items.empty())
        converter::validate_font();

    const int total = static_cast<int>(plan.items.size());
    BatchTally tally;
    tally.missing = plan.missing;
    tally.common_cover = plan.common_cover;
    int processed = 0;
    const bool skip_existing = overwrite_mode == SKIP_EXISTING;
    const bool skip_being_made = skip_existing && options.skip_outputs_being_made;

    SongConversions songs(options.jobs, profile_name, &cancel_event);
    std::vector<std::size_t> interrupted_songs; // positions in the plan
    QStringList left_behind;
    bool stopping = false;
    std::size_t next = 0;
    for (;;) {
        // Start songs while slots are free; once the cancel flag is seen, start none.
        while (!stopping && next < plan.items.size() && songs.has_free_slot()) {
            if (is_cancel_requested()) {
                stopping = true;
                break;
            }
            const converter::BatchItem& item = plan.items[next];
            const std::size_t position = next++;
            if (skip_being_made && is_being_made(item.output_file)) {
                tally.outputs_being_made.append(item.output_file);
                ++processed;
                Q_EMIT progress(processed, total);
                continue;
            }
            if (skip_existing && QFileInfo::exists(item.output_file)) {
                tally.skipped_outputs.append(item.output_file);
                ++processed;
                Q_EMIT progress(processed, total);
                continue;
            }
            Q_EMIT progress(processed, total);
            Q_EMIT song_started(item.mp3_file);
            songs.start(position, item);
        }
        if (songs.running() == 0)
            break;

        const SongOutcome outcome = songs.wait_for_next();
        const converter::BatchItem& item = plan.items[outcome.position];
        switch (outcome.kind) {
        case SongOutcome::Kind::Converted:
            tally.count_success(item.cover_type);
            break;
        case SongOutcome::Kind::Cancelled:
            // An interrupted song counts as not processed.
            interrupted_songs.push_back(outcome.position);
            left_behind += outcome.left_behind;
            stopping = true;
            continue;
        case SongOutcome::Kind::OutputInUse:
            if (skip_being_made) {
                tally.outputs_being_made.append(item.output_file);
                break;
            }
            tally.failures.append(failure_entry(item.mp3_file, outcome.error_text));
            break;
        case SongOutcome::Kind::Failed:
            tally.failures.append(failure_entry(item.mp3_file, outcome.error_text));
            break;
        }
        ++processed;
        Q_EMIT progress(processed, total);
    }

    if (stopping) {
        // Songs that ran at once are named in plan order, whichever stopped first.
        std::sort(interrupted_songs.begin(), interrupted_songs.end());
        QStringList names;
        for (const std::size_t position : interrupted_songs)
            names.append(plan.items[position].mp3_file);
        Q_EMIT cancelled(tally.success, total - processed,
                         with_shard_note(cancelled_batch_summary(tally.success, processed, total, names, left_behind),
                                         options.shard),
                         left_behind);
        return;
    }
    Q_EMIT completed(tally.success, tally.problem_count(),
                     with_shard_note(completed_batch_summary(tally), options.shard));
}

} // namespace gui
