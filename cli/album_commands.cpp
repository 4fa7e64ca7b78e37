/*
 * Runs an album conversion, or lists what one would do, from parsed options. Both commands build
 * the same request and make a checked plan first, so a bad option or a missing cover ends them
 * before any song is encoded or measured. The conversion then blocks in the worker's run(), whose
 * signals update the status line and leave result, details and exit status in local variables;
 * these are read once run() has returned. The listing measures its own plan and prints it as
 * tab-separated rows.
 */
#include "cli/album_commands.h"

#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/interruption.h"
#include "cli/options.h"
#include "cli/progress_line.h"
#include "cli/reporting.h"
#include "engine/converter.h"
#include "engine/errors.h"
#include "jobs/album_conversion_worker.h"
#include "jobs/album_texts.h"
#include "jobs/display_path.h"
#include "jobs/outcome_texts.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <optional>

namespace cli {
namespace {

// What album and plan --album work on, from their shared options; nothing (after a message) when
// an option is missing or makes no sense.
std::optional<gui::AlbumRequest> album_request(const QCommandLineParser& parser)
{
    // Two or more folders are refused like none, so an unquoted path with a blank in it stops here
    // instead of being cut at the blank.
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        print_err(QStringLiteral("入力フォルダーを選択してください。"));
        return std::nullopt;
    }
    const std::optional<QString> profile = chosen_profile(parser);
    if (!profile)
        return std::nullopt;
    gui::AlbumRequest request;
    request.input_folder = absolute(positional.first());
    request.profile_name = *profile;
    request.output_file = album_output(request.input_folder, parser.value(QStringLiteral("out")), *profile);
    // Without --cover the field keeps its initial value; an option that was not given never passes
    // through absolute().
    if (parser.isSet(QStringLiteral("cover")))
        request.cover_file = absolute(parser.value(QStringLiteral("cover")));
    request.standard_cover = parser.isSet(QStringLiteral("standard-cover"));
    return request;
}

// The album's plan as the worker will make it, to find out before anything starts that there is
// a cover; nothing (after a message) when there is none or planning fails.
std::optional<converter::AlbumPlan> checked_plan(const gui::AlbumRequest& request, int& exit_status)
{
    // exit_status is written only on the paths that return nothing; after a success the caller's
    // value is unchanged.
    try {
        converter::AlbumPlan plan = converter::plan_album(
            request.input_folder, converter::AlbumOptions{request.cover_file, request.standard_cover},
            &interrupted());
        if (!plan.cover) {
            print_err(missing_cover_message());
            exit_status = EXIT_PROBLEMS;
            return std::nullopt;
        }
        return plan;
    } catch (...) {
        // The call takes no argument and relies on the exception being handled, so it has to stay
        // inside the catch block.
        exit_status = report_current_failure();
        return std::nullopt;
    }
}

} // namespace

int run_album(const QCommandLineParser& parser)
{
    const std::optional<gui::AlbumRequest> request = album_request(parser);
    if (!request)
        return EXIT_USAGE;
    if (!make_output_folder(parser.value(QStringLiteral("out"))))
        return EXIT_PROBLEMS;
    int exit_status = EXIT_PROBLEMS;
    // Only the verdict is used: the plan is dropped, and the worker gets the request, not the
    // plan.
    if (!checked_plan(*request, exit_status))
        return exit_status;

    // Filled in before the run, so the logged time is the start of the conversion and not its end.
    const gui::ConversionLogInfo log_info{
        QDateTime::currentDateTime(), gui::LOG_MODE_ALBUM, gui::windows_display_path(request->input_folder),
        gui::windows_display_path(request->output_file), request->profile_name};
    gui::AlbumConversionWorker worker(*request);
    QElapsedTimer clock;
    clock.start();
    // Stays invalid until the first progress signal, which keeps the time spent measuring songs
    // out of the encoding pace.
    QElapsedTimer encoding_clock;
    QString result;
    QString details;

    // Connected without a receiver object, the lambdas are called directly at each emit, so they
    // work while run() blocks and no event loop is needed. They hold references to the locals
    // above.
    QObject::connect(&worker, &gui::AlbumConversionWorker::measuring, [&](int measured, int total) {
        print_status(QStringLiteral("曲の長さを確認中 %1/%2  経過 %3")
                         .arg(measured)
                         .arg(total)
                         .arg(format_duration(clock.elapsed())));
    });
    QObject::connect(
        &worker, &gui::AlbumConversionWorker::progress,
        [&](int completed, int total, qint64 encoded_ms, qint64 total_ms, const QString& song) {
            if (!encoding_clock.isValid())
                encoding_clock.start();
            // The time still needed, from the pace of the encoding so far.
            const qint64 elapsed = encoding_clock.elapsed();
            // Example: 60000 of 240000 ms encoded in 20000 ms leaves 20000 * 180000 / 60000 =
            // 60000 ms. Multiplying first keeps the precision of the integer division. With
            // nothing encoded or no time elapsed there is no pace, and -1 is passed on; the first
            // check also prevents a division by zero.
            const qint64 remaining =
                encoded_ms > 0 && elapsed > 0 ? elapsed * (total_ms - encoded_ms) / encoded_ms : -1;
            if (completed < total)
                print_status(song_progress_line(completed, total, song, clock.elapsed(), remaining));
        });
    // Each outcome handler sets the same three variables. If none ran, exit_status would still be
    // EXIT_PROBLEMS, so silence never counts as success.
    QObject::connect(&worker, &gui::AlbumConversionWorker::completed, [&](int, int, const QString& summary) {
        result = gui::RESULT_SUCCESS;
        details = summary;
        exit_status = EXIT_DONE;
    });
    QObject::connect(&worker, &gui::AlbumConversionWorker::cancelled,
                     [&](int, int, const QString& summary, const QStringList&) {
        result = gui::RESULT_CANCELLED;
        details = summary;
        exit_status = EXIT_INTERRUPTED;
    });
    QObject::connect(&worker, &gui::AlbumConversionWorker::failed, [&](const QString& message) {
        result = gui::RESULT_FAILED;
        details = message;
        exit_status = EXIT_PROBLEMS;
    });

    // The worker lives on this stack frame, so the registered pointer must be cleared after run()
    // and before the function returns; otherwise an interruption could reach a destroyed object.
    set_cancellable_worker(&worker);
    worker.run();
    set_cancellable_worker(nullptr);
    converter::cleanup_temp_files();
    end_status();

    // Written for every outcome and before the final message, because both failure_message and
    // log_note take the log, present or not.
    const std::optional<QString> log = write_log(log_info, result, details);
    if (result == gui::RESULT_FAILED)
        print_err(gui::failure_message(details, log));
    else if (exit_status == EXIT_DONE)
        print_out(details + gui::log_note(log));
    else
        print_err(details + gui::log_note(log));
    return exit_status;
}

int run_album_plan(const QCommandLineParser& parser)
{
    // Checked before the request is built, so these batch options are refused rather than silently
    // ignored.
    if (parser.isSet(QStringLiteral("shard")) || parser.isSet(QStringLiteral("auto-out"))) {
        print_err(QStringLiteral("--album には --shard と --auto-out を指定できません。"));
        return EXIT_USAGE;
    }
    const std::optional<gui::AlbumRequest> request = album_request(parser);
    if (!request)
        return EXIT_USAGE;
    int exit_status = EXIT_PROBLEMS;
    // Not const, because measure_album works on this same plan before the starts and the total
    // length are read from it.
    std::optional<converter::AlbumPlan> plan = checked_plan(*request, exit_status);
    if (!plan)
        return exit_status;
    // Declared outside the try block, so it is destroyed on the normal return and also after a
    // failure has been reported.
    WorkAreaCleanup cleanup;
    try {
        converter::measure_album(*plan, &interrupted());
        QStringList lines;
        // The cover is known to exist after checked_plan, but its file name may be empty; the cell
        // then stays empty and keeps its place in the row.
        const QString cover_file =
            plan->cover->file.isEmpty() ? QString() : gui::windows_display_path(plan->cover->file);
        lines.append(
            QStringList{QStringLiteral("ジャケット"), plan->cover->type, field(cover_file)}.join(u'\t'));
        lines.append(
            QStringList{QStringLiteral("出力"), field(gui::windows_display_path(request->output_file))}.join(
                u'\t'));
        lines.append(
            QStringList{QStringLiteral("トラックリスト"),
                        field(gui::windows_display_path(converter::tracklist_path(request->output_file)))}
                .join(u'\t'));
        for (const converter::AlbumTrack& track : plan->tracks) {
            // Starts are counted in samples. If the rate were 48000, a start of 9600000 would
            // become 200 seconds.
            lines.append(QStringList{converter::timestamp_text(track.start / converter::ALBUM_SAMPLE_RATE),
                                     field(gui::windows_display_path(track.mp3_file)),
                                     field(track.tags.title)}
                             .join(u'\t'));
        }
        lines.append(QStringList{
            QStringLiteral("合計"),
            converter::timestamp_text(converter::album_length(*plan) / converter::ALBUM_SAMPLE_RATE)}
                         .join(u'\t'));
        // Rows are collected and printed together, so a failure halfway leaves no partial listing.
        print_out(lines.join(u'\n'));
        return EXIT_DONE;
    } catch (...) {
        return report_current_failure();
    }
}

} // namespace cli
