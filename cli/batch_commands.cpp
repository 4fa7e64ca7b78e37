/*
 * Converts a folder of songs as a batch, or lists the songs, covers and outputs such a batch would
 * have. Both commands resolve their options into one target and plan with the same arguments, so
 * they look at the same shard of the folder. The conversion uses its plan only to prepare the
 * progress display, then blocks in a worker that receives the folders and options. Signal handlers
 * record the outcome in local variables, which decide the log, the message and the exit status
 * after run() returns.
 */
#include "cli/batch_commands.h"

#include "cli/batch_options.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/interruption.h"
#include "cli/options.h"
#include "cli/progress_line.h"
#include "cli/reporting.h"
#include "engine/converter.h"
#include "engine/errors.h"
#include "engine/file_names.h"
#include "engine/work_area.h"
#include "jobs/batch_conversion_worker.h"
#include "jobs/display_path.h"
#include "jobs/outcome_texts.h"
#include "jobs/output_naming.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <optional>
#include <vector>

namespace cli {
namespace {

// The output folder of a batch from --out or --auto-out; nothing (after a message) when the
// command line gives neither or both.
std::optional<QString> batch_output_folder(const QCommandLineParser& parser, const QString& input_folder,
                                           bool required)
{
    // The two options exclude each other. With neither, the result depends on required: a plan
    // falls back to the automatic folder, while a conversion stops with a message.
    const bool automatic = parser.isSet(QStringLiteral("auto-out"));
    const bool explicit_folder = parser.isSet(QStringLiteral("out"));
    if (automatic && explicit_folder) {
        print_err(QStringLiteral("--out と --auto-out は同時に指定できません。"));
        return std::nullopt;
    }
    if (explicit_folder)
        return absolute(parser.value(QStringLiteral("out")));
    if (automatic || !required)
        return gui::automatic_output_folder(input_folder);
    print_err(QStringLiteral("出力フォルダーを選択してください。（--out FOLDER または --auto-out）"));
    return std::nullopt;
}

// Accepts exactly one folder and returns it in absolute form; none or several give a message and
// nothing.
std::optional<QString> batch_input_folder(const QCommandLineParser& parser)
{
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        print_err(QStringLiteral("入力フォルダーを選択してください。"));
        return std::nullopt;
    }
    return absolute(positional.first());
}

// What batch and plan work on, from their shared options.
struct BatchTarget {
    QString input;
    QString output;
    QString profile;
    // Handed unchanged to the planning, the worker and the log tag, so that all three speak of the
    // same part of the folder.
    converter::BatchShard shard;
};

// Nothing (after a message) when an option is missing or makes no sense. The output folder is
// required for a conversion; a plan shows the automatic one when none is given.
std::optional<BatchTarget> batch_target(const QCommandLineParser& parser, bool output_required)
{
    // The checks stop at the first one that fails, so later options are not examined. The input
    // has to come first because the automatic output folder is derived from it.
    const std::optional<QString> input = batch_input_folder(parser);
    if (!input)
        return std::nullopt;
    const std::optional<QString> output = batch_output_folder(parser, *input, output_required);
    if (!output)
        return std::nullopt;
    const std::optional<QString> profile = chosen_profile(parser);
    if (!profile)
        return std::nullopt;
    const std::optional<converter::BatchShard> shard = chosen_shard(parser);
    if (!shard)
        return std::nullopt;
    return BatchTarget{*input, *output, *profile, *shard};
}

// The songs in the order the batch converts them, with their lengths, for the progress line.
BatchProgress batch_progress_for(const converter::BatchPlan& plan, bool standard_covers)
{
    QStringList songs;
    for (const converter::BatchItem& item : plan.items)
        songs.append(item.mp3_file);
    // Songs without a cover take part only when standard covers are allowed. They are appended at
    // the end, so the list must be sorted again: items a and c with b missing give a, c, b and
    // then a, b, c. Without them the plan's own order is kept.
    if (standard_covers) {
        songs.append(plan.missing);
        converter::sort_by_folded_file_name(songs);
    }
    // lengths[i] belongs to songs[i], so the lengths may be read only after the sorting above.
    std::vector<qint64> lengths;
    lengths.reserve(static_cast<size_t>(songs.size()));
    for (const QString& song : songs)
        lengths.push_back(converter::song_length_ms(song));
    return BatchProgress(songs, std::move(lengths));
}

} // namespace

int run_batch(const QCommandLineParser& parser)
{
    const std::optional<BatchTarget> target = batch_target(parser, true);
    if (!target)
        return EXIT_USAGE;
    // Checked before the planning, so a bad job count is reported without first going through the
    // folder.
    const std::optional<int> jobs = chosen_jobs(parser);
    if (!jobs)
        return EXIT_USAGE;
    const bool standard_covers = parser.isSet(QStringLiteral("standard-covers"));
    const bool skip_existing = parser.isSet(QStringLiteral("skip-existing"));

    // Plan once here, as the window does before it asks its questions, to know the songs.
    std::optional<BatchProgress> progress;
    try {
        // The guard belongs to this try block and is destroyed before the worker is created, so
        // its cleanup cannot fall into the conversion.
        WorkAreaCleanup cleanup;
        // The plan is a temporary that ends with this statement; what the display needs has been
        // gathered into BatchProgress by then.
        progress.emplace(
            batch_progress_for(converter::build_batch_items(target->input, target->output, target->profile,
                                                            false, &interrupted(), target->shard),
                               standard_covers));
    } catch (...) {
        // A failure here returns before the worker exists, so no conversion log is written for it.
        return report_current_failure();
    }

    const gui::ConversionLogInfo log_info{QDateTime::currentDateTime(), gui::LOG_MODE_BATCH,
                                          gui::windows_display_path(target->input),
                                          gui::windows_display_path(target->output), target->profile};
    // Several workers may share the output folder (one per shard, or reruns of one): with
    // --skip-existing, a song whose MP4 another of them is making is theirs.
    gui::BatchConversionWorker worker(target->input, target->output, target->profile,
                                      skip_existing ? gui::SKIP_EXISTING : gui::OVERWRITE_ALL,
                                      standard_covers, gui::BatchRunOptions{*jobs, target->shard, true});
    // Started after the planning, so the time spent reading song lengths does not count in the
    // progress lines.
    QElapsedTimer clock;
    clock.start();
    int exit_status = EXIT_PROBLEMS;
    QString result;
    QString details;

    // One line per song as it starts, and one when all are handled.
    int handled = 0;
    // handled is the count from the latest progress signal, not the number of songs started. If
    // three songs start before the first one finishes, all three lines are made with 0.
    QObject::connect(&worker, &gui::BatchConversionWorker::song_started, [&](const QString& mp3) {
        print_status(progress->start_line(mp3, handled, clock.elapsed()));
    });
    // Counts in between are only remembered and show up in the next start line; just the last one
    // prints a line of its own.
    QObject::connect(&worker, &gui::BatchConversionWorker::progress, [&](int completed, int total) {
        handled = completed;
        if (completed == total)
            print_status(progress->line(progress->total(), clock.elapsed()));
    });
    // Reaching the end is not yet a success: with 0 problems the status is EXIT_DONE, with 2 it is
    // EXIT_PROBLEMS and the result is RESULT_WITH_PROBLEMS.
    QObject::connect(&worker, &gui::BatchConversionWorker::completed,
                     [&](int, int problems, const QString& summary) {
                         result = problems == 0 ? gui::RESULT_SUCCESS : gui::RESULT_WITH_PROBLEMS;
                         details = summary;
                         exit_status = problems == 0 ? EXIT_DONE : EXIT_PROBLEMS;
                     });
    QObject::connect(&worker, &gui::BatchConversionWorker::cancelled, [&](int, int, const QString& summary) {
        result = gui::RESULT_CANCELLED;
        details = summary;
        exit_status = EXIT_INTERRUPTED;
    });
    // This message is kept bare, because failure_message builds the final text from it once the
    // log has been written.
    QObject::connect(&worker, &gui::BatchConversionWorker::failed, [&](const QString& message) {
        result = gui::RESULT_FAILED;
        details = message;
        exit_status = EXIT_PROBLEMS;
    });

    // The pointer refers to a local worker and is valid for interruptions only around run(); it
    // has to be cleared before that worker goes out of scope.
    set_cancellable_worker(&worker);
    worker.run();
    set_cancellable_worker(nullptr);
    converter::cleanup_temp_files();
    // Comes before the log and the final message, so that the status line is finished before other
    // text is printed.
    end_status();

    const std::optional<QString> log = write_log(log_info, result, details, shard_log_tag(target->shard));
    // A batch that ended with problems is not RESULT_FAILED. It takes the last branch: its summary
    // is shown as it stands, but through print_err.
    if (result == gui::RESULT_FAILED)
        print_err(gui::failure_message(details, log));
    else if (exit_status == EXIT_DONE)
        print_out(details + gui::log_note(log));
    else
        print_err(details + gui::log_note(log));
    return exit_status;
}

int run_plan(const QCommandLineParser& parser)
{
    // The counterpart of the check in run_album_plan: these options choose the single cover of an
    // album and would have no effect here.
    if (parser.isSet(QStringLiteral("cover")) || parser.isSet(QStringLiteral("standard-cover"))) {
        print_err(QStringLiteral("--cover と --standard-cover は --album と一緒に指定してください。"));
        return EXIT_USAGE;
    }
    const std::optional<BatchTarget> target = batch_target(parser, false);
    if (!target)
        return EXIT_USAGE;

    // Needed although nothing is converted, since planning extracts embedded pictures. Outside the
    // try block it covers the failure path too.
    WorkAreaCleanup cleanup;
    try {
        const converter::BatchPlan plan = converter::build_batch_items(
            target->input, target->output, target->profile, false, &interrupted(), target->shard);
        QStringList lines;
        for (const converter::BatchItem& item : plan.items) {
            // An embedded picture is only extracted to find out it exists; show where it comes from.
            const QString cover =
                item.cover_type == converter::COVER_TYPE_EMBEDDED ? item.mp3_file : item.cover_file;
            // Four cells: song, kind of cover, where the cover comes from, output. Paths pass
            // through field() before they are joined with tabs.
            lines.append(QStringList{field(gui::windows_display_path(item.mp3_file)), item.cover_type,
                                     field(gui::windows_display_path(cover)),
                                     field(gui::windows_display_path(item.output_file))}
                             .join(QLatin1Char('\t')));
        }
        // Songs without a cover follow after all others. Their last two cells are empty, so every
        // row keeps four columns.
        for (const QString& mp3 : plan.missing)
            lines.append(QStringList{field(gui::windows_display_path(mp3)), QStringLiteral("なし"), QString(),
                                     QString()}
                             .join(QLatin1Char('\t')));
        // A plan without songs prints nothing at all, not even a blank line, and still counts as
        // done.
        if (!lines.isEmpty())
            print_out(lines.join(QLatin1Char('\n')));
        return EXIT_DONE;
    } catch (...) {
        return report_current_failure();
    }
}

} // namespace cli
