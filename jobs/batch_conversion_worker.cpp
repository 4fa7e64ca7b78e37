#include "jobs/batch_conversion_worker.h"

#include "engine/app_paths.h"
#include "engine/batch_planning.h"
#include "engine/encoding_run.h"
#include "engine/errors.h"
#include "engine/work_area.h"
#include "jobs/batch_summary.h"

#include <QFileInfo>

#include <filesystem>

namespace gui {

namespace {

const QString UNEXPECTED_BATCH_ERROR = QStringLiteral("一括変換中に予期しないエラーが発生しました。\n\n%1");

// The text a failed song leaves in the summary: the error's own message.
QString current_song_error_text()
{
    try {
        throw;
    } catch (const converter::ConversionError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

BatchConversionWorker::BatchConversionWorker(QString input_folder, QString output_folder,
                                             QString profile_name, QString overwrite_mode,
                                             bool use_standard_for_missing, QObject* parent)
    : CancellableWorker(parent), input_folder(std::move(input_folder)),
      output_folder(std::move(output_folder)), profile_name(std::move(profile_name)),
      overwrite_mode(std::move(overwrite_mode)), use_standard_for_missing(use_standard_for_missing)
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
    converter::set_temp_directory(output_folder);
    std::filesystem::create_directories(converter::to_fs_path(output_folder));

    const converter::BatchPlan plan =
        converter::build_batch_items(input_folder, output_folder, profile_name, use_standard_for_missing);
    if (plan.items.empty())
        throw converter::ConversionError(no_convertible_songs_message(plan.missing));

    const int total = static_cast<int>(plan.items.size());
    BatchTally tally;
    tally.missing = plan.missing;
    tally.common_cover = plan.common_cover;
    int processed = 0;

    for (const converter::BatchItem& item : plan.items) {
        if (is_cancel_requested()) {
            Q_EMIT cancelled(tally.success, total - processed,
                             cancelled_batch_summary(tally.success, processed, total));
            return;
        }
        if (overwrite_mode == SKIP_EXISTING && QFileInfo::exists(item.output_file)) {
            tally.skipped_outputs.append(item.output_file);
            ++processed;
            Q_EMIT progress(processed, total);
            continue;
        }

        Q_EMIT progress(processed, total);
        try {
            converter::convert(item.mp3_file, item.cover_file, item.output_file, profile_name, &cancel_event);
            tally.count_success(item.cover_type);
        } catch (const converter::ConversionCancelled&) {
            // The interrupted song counts as not processed.
            Q_EMIT cancelled(tally.success, total - processed,
                             cancelled_batch_summary(tally.success, processed, total, item.mp3_file));
            return;
        } catch (...) {
            tally.failures.append(failure_entry(item.mp3_file, current_song_error_text()));
        }
        ++processed;
        Q_EMIT progress(processed, total);
    }

    Q_EMIT completed(tally.success, tally.problem_count(), completed_batch_summary(tally));
}

} // namespace gui
