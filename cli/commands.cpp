/*
 * Converts one song or a folder, prints a folder's plan, renders a still and prints tags, and
 * picks among these from the command line. run_command_line parses the arguments and calls one run
 * function, which checks its own arguments before it starts work and turns the outcome into
 * printed text and an exit status. Cancellation arrives as ConversionCancelled, as the batch
 * worker's cancelled signal or, for tags, by reading the flag behind interrupted(), and is kept
 * apart from failure. Temporary files are removed by a WorkAreaCleanup guard or, after a batch, by
 * a direct call.
 */
#include "cli/commands.h"

#include "cli/batch_options.h"
#include "cli/console.h"
#include "cli/interruption.h"
#include "cli/progress_line.h"
#include "engine/app_paths.h"
#include "engine/batch_planning.h"
#include "engine/cover_discovery.h"
#include "engine/encoding_run.h"
#include "engine/errors.h"
#include "engine/file_names.h"
#include "engine/input_messages.h"
#include "engine/preview_still.h"
#include "engine/profiles.h"
#include "engine/song_length.h"
#include "engine/song_tags.h"
#include "engine/standard_cover.h"
#include "engine/work_area.h"
#include "jobs/batch_conversion_worker.h"
#include "jobs/conversion_log_file.h"
#include "jobs/log_location.h"
#include "jobs/outcome_texts.h"
#include "jobs/output_naming.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

#include <functional>
#include <map>
#include <optional>

namespace cli {
namespace {

using converter::ConversionCancelled;
using converter::ConversionError;

const QString PROGRAM = QStringLiteral("kovalin-cli");

const QString GENERAL_HELP =
    QStringLiteral("使い方: kovalin-cli <コマンド> [オプション]\n"
                   "\n"
                   "MP3をジャケット画像付きのMP4動画に変換します（Kovalinのコマンドライン版）。\n"
                   "\n"
                   "コマンド:\n"
                   "  convert SONG.mp3   1曲を変換します。\n"
                   "  batch FOLDER       フォルダー内のMP3をまとめて変換します。\n"
                   "  plan FOLDER        一括変換の計画（使う画像と出力先）を表示します。\n"
                   "  preview SONG.mp3   変換後の1コマをPNGに書き出します。\n"
                   "  tags SONG.mp3      MP3のタグ（タイトル・アーティスト・アルバム）を表示します。\n"
                   "\n"
                   "各コマンドのオプションは kovalin-cli <コマンド> --help で表示します。\n"
                   "\n"
                   "終了コード: 0 問題なく完了 / 1 問題あり・失敗 / 2 使い方の誤り / 130 中断（Ctrl-C）");

// Ties a command's name and help texts to the function that registers its options and the one that
// carries it out. Both functions get the same parser, the first before parsing and the second
// after.
struct Command {
    QString name;
    QString synopsis;
    QString description;
    std::function<void(QCommandLineParser&)> add_options;
    std::function<int(const QCommandLineParser&)> run;
};

// ---------------------------------------------------------------------------------------------
// Shared pieces

QString absolute(const QString& path)
{
    return converter::absolute_path(path);
}

// Reads --profile; nothing (after a message) when the name is not a profile.
std::optional<QString> chosen_profile(const QCommandLineParser& parser)
{
    // Without the option the profile is FHD. The name returned is the profile's own and not the
    // typed text, so output names and logs use that spelling.
    const QString name = parser.isSet(QStringLiteral("profile")) ? parser.value(QStringLiteral("profile"))
                                                                 : QStringLiteral("FHD");
    try {
        return converter::get_profile(name).name;
    } catch (const ConversionError& error) {
        print_err(error.message());
        return std::nullopt;
    }
}

// The parser takes whatever value is given; chosen_profile is what turns away a name that is not a
// profile.
QCommandLineOption profile_option()
{
    return {QStringLiteral("profile"),
            QStringLiteral("出力サイズ FHD（1920×1080、既定）または SD（720×480）。"),
            QStringLiteral("FHD|SD")};
}

std::optional<QString> write_log(const gui::ConversionLogInfo& info, const QString& result,
                                 const QString& details, const QString& name_tag = {})
{
    // A log that cannot be written only shortens the report; the conversion is not affected.
    try {
        // Finding the folder is inside the try as well, so a folder that cannot be prepared is
        // treated like a log that cannot be written. The caller then gets nullopt, which it hands
        // on to the text that mentions the log.
        return gui::write_conversion_log_file(gui::ensure_log_folder(), info, result, details, name_tag);
    } catch (...) {
        return std::nullopt;
    }
}

// Cleans the work area whatever way the command ends.
struct WorkAreaCleanup {
    // Runs on an early return as well as on an exception caught further up. Destructors are
    // noexcept by default, so an exception leaving this one would end the program.
    ~WorkAreaCleanup() { converter::cleanup_temp_files(); }
};

// The cover of a single song, found as the window finds it: the individual cover, the folder's
// common cover, the embedded picture, and the standard cover only when asked for.
std::optional<QString> resolve_cover(const QString& mp3, const QString& profile, bool standard_allowed)
{
    // The first hit ends the search: with both a matching picture and an embedded one, the
    // matching picture is used and nothing is extracted from the MP3.
    if (auto cover = converter::find_matching_cover(mp3))
        return cover;
    if (auto cover = converter::find_common_cover(QFileInfo(mp3).absolutePath()))
        return cover;
    if (auto cover = converter::extract_embedded_cover(mp3))
        return cover;
    // Standing last, this means that allowing the standard cover does not replace a picture that
    // was found.
    if (standard_allowed)
        return converter::create_standard_cover(mp3, profile);
    return std::nullopt;
}

// --out names the MP4 itself only when it ends in ".mp4" (in any letter case) and is not an
// existing folder; any other value is the folder to write into.
bool names_output_folder(const QString& out)
{
    // "clips" is a folder whether it exists or not; "a.MP4" is a file unless a folder of that name
    // is there. make_output_folder and single_output both ask this question and must get the same
    // answer. Creating the folder does not change it, because only names already taken for folders
    // are created.
    return !out.endsWith(QStringLiteral(".mp4"), Qt::CaseInsensitive) || QFileInfo(absolute(out)).isDir();
}

// The output of a single song: a folder gets "{stem}_{profile}.mp4" inside it; a file name is
// normalised as the window normalises a typed one.
QString single_output(const QString& mp3, const QString& out, const QString& profile)
{
    // The parser gives an empty string when --out is absent, so the MP4 then goes next to the
    // song: Song.mp3 with FHD becomes Song_FHD.mp4 in the same folder.
    if (out.isEmpty())
        return gui::join_path(QFileInfo(mp3).absolutePath(), gui::output_name_with_profile(mp3, profile));
    if (names_output_folder(out))
        return gui::join_path(absolute(out), gui::output_name_with_profile(mp3, profile));
    return absolute(gui::normalized_single_output(out, profile));
}

// Creates the folder that --out names when it is missing; false (after a message) when it
// cannot be created.
bool make_output_folder(const QString& out)
{
    // When --out names the MP4 itself, nothing is created here, not even the folder that would
    // hold it.
    if (out.isEmpty() || !names_output_folder(out))
        return true;
    const QString folder = absolute(out);
    // mkpath() also succeeds for a folder that already exists, so a second run with the same --out
    // passes.
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return true;
    print_err(QStringLiteral("フォルダーを作成できませんでした：%1").arg(folder));
    return false;
}

// --cover as given, or the cover found as the window finds it.
std::optional<QString> chosen_cover(const QCommandLineParser& parser, const QString& mp3,
                                    const QString& profile)
{
    // A given --cover ends the choice at once: its existence is not checked here, the search is
    // not run, and --standard-cover beside it has no effect.
    if (parser.isSet(QStringLiteral("cover")))
        return absolute(parser.value(QStringLiteral("cover")));
    return resolve_cover(mp3, profile, parser.isSet(QStringLiteral("standard-cover")));
}

// Prints the message of the failure being handled: a ConversionError's own text, anything
// else as "{kind}: {text}". Call inside a catch block only.
void print_current_failure()
{
    // A bare throw raises the exception being handled again, so that one place can sort it by
    // type; with none being handled, it would end the program. The commands catch
    // ConversionCancelled before they call this, so that an interruption is not printed as a
    // failure.
    try {
        throw;
    } catch (const ConversionError& error) {
        print_err(error.message());
    } catch (...) {
        print_err(converter::current_general_error_text());
    }
}

// What preview, plan, tags and a batch still planning print when a signal stops them.
int report_interruption()
{
    print_err(QStringLiteral("中断しました。"));
    // The status is returned from here so that a handler can print and leave in a single return
    // statement.
    return EXIT_INTERRUPTED;
}

QString missing_cover_message()
{
    return QStringLiteral(
        "ジャケット画像がありません。\n標準画像で変換するには --standard-cover を付けてください。");
}

// ---------------------------------------------------------------------------------------------
// convert

int run_convert(const QCommandLineParser& parser)
{
    const QStringList positional = parser.positionalArguments();
    // The parser accepts any number of positional arguments, so both a missing song and a second
    // one are caught here.
    if (positional.size() != 1) {
        print_err(QStringLiteral("MP3ファイルを1つ指定してください。"));
        return EXIT_USAGE;
    }
    // Checked before the output folder is made, so a mistyped profile does not leave a new empty
    // folder behind.
    const std::optional<QString> profile = chosen_profile(parser);
    if (!profile)
        return EXIT_USAGE;

    const QString mp3 = absolute(positional.first());
    const QString out = parser.value(QStringLiteral("out"));
    if (!make_output_folder(out))
        return EXIT_PROBLEMS;
    const QString output = single_output(mp3, out, *profile);
    // Set before the cover search and the conversion, so that both already work with the directory
    // of the output file.
    converter::set_temp_directory(QFileInfo(output).absolutePath());
    // Declared outside the try, so the cleaning comes last, after a handler has written its log
    // and printed its message.
    WorkAreaCleanup cleanup;

    // Filled in before the work starts, so the log carries the starting time whichever of the
    // three results it reports.
    const gui::ConversionLogInfo log_info{QDateTime::currentDateTime(), gui::LOG_MODE_SINGLE, mp3, output,
                                          *profile};
    try {
        const std::optional<QString> cover = chosen_cover(parser, mp3, *profile);
        if (!cover) {
            // Leaves without writing a log, since no conversion has been started yet.
            print_err(missing_cover_message());
            return EXIT_PROBLEMS;
        }

        // Gets the address of the interruption flag, so it can notice a signal while it is
        // running. The cancelled case then arrives in the handler below and not as a return value.
        const converter::SongTags tags = converter::convert(mp3, *cover, output, *profile, &interrupted());
        const std::optional<QString> log =
            write_log(log_info, gui::RESULT_SUCCESS,
                      gui::single_success_details(tags.title, tags.artist, tags.album, output));
        print_out(gui::single_success_message(*profile, output) + gui::log_note(log));
        return EXIT_DONE;
    } catch (const ConversionCancelled&) {
        const std::optional<QString> log =
            write_log(log_info, gui::RESULT_CANCELLED, gui::single_cancel_details());
        print_err(gui::single_cancel_message() + gui::log_note(log));
        return EXIT_INTERRUPTED;
    } catch (...) {
        QString message;
        // Sorted by type as in print_current_failure, but kept in a string because the text goes
        // into the log as well as onto the screen. A ConversionError keeps its own text; anything
        // else is wrapped as an unexpected error.
        try {
            throw;
        } catch (const ConversionError& error) {
            message = error.message();
        } catch (...) {
            message = gui::unexpected_error_message(converter::current_general_error_text());
        }
        // The log has to be written first, because the printed message takes the result of writing
        // it.
        const std::optional<QString> log = write_log(log_info, gui::RESULT_FAILED, message);
        print_err(gui::failure_message(message, log));
        return EXIT_PROBLEMS;
    }
}

// ---------------------------------------------------------------------------------------------
// batch and plan

// The output folder of a batch from --out or --auto-out; nothing (after a message) when the
// command line gives neither or both.
std::optional<QString> batch_output_folder(const QCommandLineParser& parser, const QString& input_folder,
                                           bool required)
{
    const bool automatic = parser.isSet(QStringLiteral("auto-out"));
    const bool explicit_folder = parser.isSet(QStringLiteral("out"));
    // Giving both is refused, so neither option silently wins over the other.
    if (automatic && explicit_folder) {
        print_err(QStringLiteral("--out と --auto-out は同時に指定できません。"));
        return std::nullopt;
    }
    if (explicit_folder)
        return absolute(parser.value(QStringLiteral("out")));
    // required separates the two callers when neither option is given: run_plan passes false and
    // gets the automatic folder, while run_batch passes true and ends in the message below.
    if (automatic || !required)
        return gui::automatic_output_folder(input_folder);
    print_err(QStringLiteral("出力フォルダーを選択してください。（--out FOLDER または --auto-out）"));
    return std::nullopt;
}

std::optional<QString> batch_input_folder(const QCommandLineParser& parser)
{
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        print_err(QStringLiteral("入力フォルダーを選択してください。"));
        return std::nullopt;
    }
    // Only the path is made absolute; whether the folder exists is not checked here.
    return absolute(positional.first());
}

// The songs in the order the batch converts them, with their lengths, for the progress line.
BatchProgress batch_progress_for(const converter::BatchPlan& plan, bool standard_covers)
{
    QStringList songs;
    for (const converter::BatchItem& item : plan.items)
        songs.append(item.mp3_file);
    // Songs without a picture count only when standard covers are allowed. Appending alone would
    // leave them at the end, so the whole list is sorted again: items b, d and missing a, c give
    // b, d, a, c and then a, b, c, d.
    if (standard_covers) {
        songs.append(plan.missing);
        converter::sort_by_folded_file_name(songs);
    }
    // Each length belongs to the song at the same position, so this list may only be filled once
    // the order of the songs is final.
    std::vector<qint64> lengths;
    lengths.reserve(static_cast<size_t>(songs.size()));
    for (const QString& song : songs)
        lengths.push_back(converter::song_length_ms(song));
    return BatchProgress(songs, std::move(lengths));
}

int run_batch(const QCommandLineParser& parser)
{
    // The helpers called here print their own messages, so a missing value only has to become
    // EXIT_USAGE. All options are checked before planning starts, so a wrong value costs no time
    // on a large folder.
    const std::optional<QString> input = batch_input_folder(parser);
    if (!input)
        return EXIT_USAGE;
    const std::optional<QString> output = batch_output_folder(parser, *input, true);
    if (!output)
        return EXIT_USAGE;
    const std::optional<QString> profile = chosen_profile(parser);
    if (!profile)
        return EXIT_USAGE;
    const std::optional<converter::BatchShard> shard = chosen_shard(parser);
    if (!shard)
        return EXIT_USAGE;
    const std::optional<int> jobs = chosen_jobs(parser);
    if (!jobs)
        return EXIT_USAGE;
    const bool standard_covers = parser.isSet(QStringLiteral("standard-covers"));
    const bool skip_existing = parser.isSet(QStringLiteral("skip-existing"));

    // Plan once here, as the window does before it asks its questions, to know the songs.
    std::optional<BatchProgress> progress;
    try {
        // Covers the planning alone: what was extracted to make the plan is removed before the
        // worker starts. In a wider scope it would not run until the command returned.
        WorkAreaCleanup cleanup;
        // Each path that fails here returns, so the handlers below can use progress without
        // testing it.
        progress.emplace(batch_progress_for(
            converter::build_batch_items(*input, *output, *profile, false, &interrupted(), *shard),
            standard_covers));
    } catch (const ConversionCancelled&) {
        return report_interruption();
    } catch (...) {
        print_current_failure();
        return EXIT_PROBLEMS;
    }

    // The time is taken after planning, so the log dates from the start of the conversion.
    const gui::ConversionLogInfo log_info{QDateTime::currentDateTime(), gui::LOG_MODE_BATCH, *input, *output,
                                          *profile};
    // Several workers may share the output folder (one per shard, or reruns of one): with
    // --skip-existing, a song whose MP4 another of them is making is theirs.
    gui::BatchConversionWorker worker(*input, *output, *profile,
                                      skip_existing ? gui::SKIP_EXISTING : gui::OVERWRITE_ALL,
                                      standard_covers, gui::BatchRunOptions{*jobs, *shard, true});
    // Started after planning as well: the elapsed time handed to the progress lines leaves out the
    // time spent on finding covers and reading lengths.
    QElapsedTimer clock;
    clock.start();
    // Stays a failure until one of the three final signals says otherwise, so a run that ended
    // without any of them would not count as success.
    int exit_status = EXIT_PROBLEMS;
    QString result;
    QString details;

    // One line per song as it starts, and one when all are handled.
    int handled = 0;
    // A connection to a lambda without a context object is direct: the handler runs in the
    // emitting thread at the moment of the signal, and no event loop is needed. The lambdas hold
    // references to locals of this function, which stay alive while run() is working.
    QObject::connect(&worker, &gui::BatchConversionWorker::song_started, [&](const QString& mp3) {
        // handled is the number of finished songs last reported, not of started ones. With --jobs
        // 3, the first three songs can all start while it is still 0.
        print_status(progress->start_line(mp3, handled, clock.elapsed()));
    });
    // Each signal updates the count, but only the last one prints; in between, the next song's
    // starting line shows the new state.
    QObject::connect(&worker, &gui::BatchConversionWorker::progress, [&](int completed, int total) {
        handled = completed;
        if (completed == total)
            print_status(progress->line(progress->total(), clock.elapsed()));
    });
    // One number decides both the logged result and the exit status, so the two agree: a batch of
    // ten songs with one problem is logged as RESULT_WITH_PROBLEMS and ends with EXIT_PROBLEMS.
    QObject::connect(&worker, &gui::BatchConversionWorker::completed,
                     [&](int, int problems, const QString& summary) {
                         result = problems == 0 ? gui::RESULT_SUCCESS : gui::RESULT_WITH_PROBLEMS;
                         details = summary;
                         exit_status = problems == 0 ? EXIT_DONE : EXIT_PROBLEMS;
                     });
    // The counts are ignored because the summary goes into the log and onto the screen as it
    // stands.
    QObject::connect(&worker, &gui::BatchConversionWorker::cancelled, [&](int, int, const QString& summary) {
        result = gui::RESULT_CANCELLED;
        details = summary;
        exit_status = EXIT_INTERRUPTED;
    });
    QObject::connect(&worker, &gui::BatchConversionWorker::failed, [&](const QString& message) {
        result = gui::RESULT_FAILED;
        details = message;
        exit_status = EXIT_PROBLEMS;
    });

    // Registered only for the length of run(), so that an interruption can reach the worker.
    set_cancellable_worker(&worker);
    worker.run();
    // The worker is a local that dies with this function, so its pointer must be withdrawn before
    // then; a later signal would otherwise reach a destroyed object.
    set_cancellable_worker(nullptr);
    // The guard used for planning is long gone by now, so the worker's temporary files are removed
    // by this direct call, whichever way the run ended.
    converter::cleanup_temp_files();
    // The status line is ended before the result is printed, so that the two do not run together.
    end_status();

    // The log is written before anything is printed, because each of the three texts below
    // mentions it. The shard's tag goes into its file name and is empty for a whole folder.
    const std::optional<QString> log = write_log(log_info, result, details, shard_log_tag(*shard));
    // A failure has wording of its own. Otherwise the worker's summary is printed, through
    // print_out only when there was no problem; a cancelled batch or one with problems goes
    // through print_err.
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
    const std::optional<QString> input = batch_input_folder(parser);
    if (!input)
        return EXIT_USAGE;
    const std::optional<QString> output = batch_output_folder(parser, *input, false);
    if (!output)
        return EXIT_USAGE;
    const std::optional<QString> profile = chosen_profile(parser);
    if (!profile)
        return EXIT_USAGE;
    const std::optional<converter::BatchShard> shard = chosen_shard(parser);
    if (!shard)
        return EXIT_USAGE;

    // Planning can extract embedded pictures, so even a command that only prints has temporary
    // files to remove.
    WorkAreaCleanup cleanup;
    try {
        // The same call as in run_batch, shard included, so equal options lead to the same items.
        // Songs without a picture arrive separately in plan.missing.
        const converter::BatchPlan plan =
            converter::build_batch_items(*input, *output, *profile, false, &interrupted(), *shard);
        QStringList lines;
        for (const converter::BatchItem& item : plan.items) {
            // An embedded picture is only extracted to find out it exists; show where it comes from.
            const QString cover =
                item.cover_type == converter::COVER_TYPE_EMBEDDED ? item.mp3_file : item.cover_file;
            // Four columns joined by tabs: song, kind of cover, cover and output.
            lines.append(
                QStringList{field(item.mp3_file), item.cover_type, field(cover), field(item.output_file)}
                    .join(QLatin1Char('\t')));
        }
        // These lines keep the four columns with the last two empty, so a reader can split each
        // line of the plan the same way.
        for (const QString& mp3 : plan.missing)
            lines.append(QStringList{field(mp3), QStringLiteral("なし"), QString(), QString()}.join(
                QLatin1Char('\t')));
        // An empty plan prints nothing at all and still counts as done.
        if (!lines.isEmpty())
            print_out(lines.join(QLatin1Char('\n')));
        return EXIT_DONE;
    } catch (const ConversionCancelled&) {
        return report_interruption();
    } catch (...) {
        print_current_failure();
    }
    return EXIT_PROBLEMS;
}

// ---------------------------------------------------------------------------------------------
// preview and tags

// Puts a complete copy of the file in the target's place in one rename, so that an existing
// target is either left as it was or replaced whole.
bool replace_with_copy(const QString& source, const QString& target)
{
    QFile in(source);
    // QSaveFile writes to a temporary file beside the target. A return before commit() discards
    // that file, which is why the failing paths below need no cleaning up.
    QSaveFile out(target);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    // Copies in blocks of 1 MiB, so memory use does not grow with the file: 2.5 MiB takes three
    // rounds.
    while (!in.atEnd()) {
        const QByteArray block = in.read(1024 * 1024);
        // atEnd() was false, so an empty block means that reading failed; without this test the
        // loop could go round for ever. A short write also ends the copy.
        if (block.isEmpty() || out.write(block) != block.size())
            return false;
    }
    // The rename happens here. commit() also returns false after an earlier write error, so true
    // means that the target holds the complete copy.
    return out.commit();
}

int run_preview(const QCommandLineParser& parser)
{
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        print_err(QStringLiteral("MP3ファイルを1つ指定してください。"));
        return EXIT_USAGE;
    }
    // There is no default target. The option is registered as both "o" and "output", so asking for
    // the long name also finds -o.
    if (!parser.isSet(QStringLiteral("output"))) {
        print_err(QStringLiteral("書き出すPNGを -o で指定してください。"));
        return EXIT_USAGE;
    }
    const std::optional<QString> profile = chosen_profile(parser);
    if (!profile)
        return EXIT_USAGE;

    const QString mp3 = absolute(positional.first());
    const QString target = absolute(parser.value(QStringLiteral("output")));
    WorkAreaCleanup cleanup;
    try {
        const std::optional<QString> cover = chosen_cover(parser, mp3, *profile);
        if (!cover) {
            print_err(missing_cover_message());
            return EXIT_PROBLEMS;
        }
        stop_if_interrupted();
        // The still is first made as a file of its own and copied afterwards, so a failure while
        // drawing does not touch the target.
        const QString still = converter::create_preview_image(mp3, *cover, *profile, &interrupted(),
                                                              converter::PngDeflate::Compressed);
        // The last look at the flag before the target is touched: a preview interrupted up to here
        // leaves an existing PNG as it was.
        stop_if_interrupted();
        if (!replace_with_copy(still, target)) {
            print_err(QStringLiteral("PNGを書き出せませんでした：%1").arg(target));
            return EXIT_PROBLEMS;
        }
        // Prints the absolute path and nothing else.
        print_out(target);
        return EXIT_DONE;
    } catch (const ConversionCancelled&) {
        return report_interruption();
    } catch (...) {
        print_current_failure();
    }
    return EXIT_PROBLEMS;
}

int run_tags(const QCommandLineParser& parser)
{
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        print_err(QStringLiteral("MP3ファイルを1つ指定してください。"));
        return EXIT_USAGE;
    }
    const QString mp3 = absolute(positional.first());
    // False for a missing path and for a folder alike, so both get the same message.
    if (!QFileInfo(mp3).isFile()) {
        print_err(converter::missing_mp3_message(mp3));
        return EXIT_PROBLEMS;
    }
    const converter::SongTags tags = converter::get_tags(mp3);
    const qint64 length = converter::song_length_ms(mp3);
    // The two reading calls are not given the flag, so it is looked at once both are done. An
    // interrupted command then prints none of the tags.
    if (interrupted())
        return report_interruption();
    // Passing all the values to one arg() call fills the markers in a single pass, so a title that
    // contains "%2" is printed as it is; chained calls would take it for a marker. A length of 0
    // is shown as unknown.
    print_out(QStringLiteral("TITLE\t%1\nARTIST\t%2\nALBUM\t%3\nLENGTH\t%4")
                  .arg(field(tags.title), field(tags.artist), field(tags.album),
                       length > 0 ? format_duration(length) : QStringLiteral("不明")));
    return EXIT_DONE;
}

// ---------------------------------------------------------------------------------------------
// The command table

const std::vector<Command>& commands()
{
    // The run functions are named directly, so this table has to stand after them. Being static,
    // it is built once, and run_command_line can keep a reference to it.
    static const std::vector<Command> table{
        {QStringLiteral("convert"), QStringLiteral("SONG.mp3"),
         QStringLiteral(
             "1曲をMP4に変換します。画像を指定しないときは、同じ名前の画像、フォルダーの共通画像"
             "（cover / folder / album）、MP3内の埋め込み画像の順に探します。\n"
             "出力名は「{MP3名}_{FHD|SD}.mp4」です。既存のMP4は変換が成功したときだけ置き換わります。"),
         [](QCommandLineParser& p) {
             p.addOption({QStringLiteral("cover"), QStringLiteral("ジャケット画像（.jpg / .jpeg / .png）。"),
                          QStringLiteral("PICTURE")});
             p.addOption(
                 {QStringLiteral("out"),
                  QStringLiteral("保存先フォルダー（なければ作成します）、または .mp4 で終わるMP4のファイル名"
                                 "（既定：MP3と同じフォルダー）。"),
                  QStringLiteral("FOLDER_OR_FILE.mp4")});
             p.addOption(profile_option());
             p.addOption({QStringLiteral("standard-cover"),
                          QStringLiteral("画像が見つからないとき、ファイル名を描いた標準画像を使います。")});
         },
         run_convert},
        {QStringLiteral("batch"), QStringLiteral("INPUT_FOLDER"),
         QStringLiteral("フォルダー直下のMP3をすべて変換します。進み具合（何曲目か、経過時間、音声の長さから"
                        "見た残り時間）を表示し、"
                        "終わるとGUI版と同じ結果と変換ログを残します。"),
         [](QCommandLineParser& p) {
             // To the parser both --out and --auto-out are optional; that batch needs exactly one
             // of them is enforced later by batch_output_folder.
             p.addOption(
                 {QStringLiteral("out"), QStringLiteral("出力フォルダー。"), QStringLiteral("FOLDER")});
             p.addOption(
                 {QStringLiteral("auto-out"),
                  QStringLiteral("入力フォルダーと同じ階層の「入力フォルダー名_MP4」に出力します。")});
             p.addOption(profile_option());
             p.addOption(
                 {QStringLiteral("standard-covers"),
                  QStringLiteral("画像のないMP3には標準画像を使います（指定しないときはスキップします）。")});
             p.addOption({QStringLiteral("skip-existing"),
                          QStringLiteral("出力先に同じ名前のMP4があるMP3は変換しません（既定：上書き）。"
                                         "別の変換が作成中のMP4もスキップします。")});
             p.addOption(jobs_option());
             p.addOption(shard_option());
         },
         run_batch},
        {QStringLiteral("plan"), QStringLiteral("INPUT_FOLDER"),
         QStringLiteral("一括変換の計画をタブ区切りで表示します：MP3、画像の種類（個別 / 共通 / "
                        "埋め込み）、画像、出力MP4。"
                        "画像のないMP3は種類「なし」で最後に並びます。"),
         [](QCommandLineParser& p) {
             p.addOption({QStringLiteral("out"),
                          QStringLiteral("出力フォルダー（既定：入力フォルダー名_MP4）。"),
                          QStringLiteral("FOLDER")});
             // Changes nothing when given alone, since plan falls back on this folder anyway;
             // together with --out it is an error, as in batch.
             p.addOption({QStringLiteral("auto-out"),
                          QStringLiteral("入力フォルダー名_MP4 を出力フォルダーにします（既定）。")});
             p.addOption(profile_option());
             p.addOption(shard_option());
         },
         run_plan},
        {QStringLiteral("preview"), QStringLiteral("SONG.mp3"),
         QStringLiteral("変換後の動画の1コマ（ジャケット画像と情報パネル）をPNGに書き出します。"),
         [](QCommandLineParser& p) {
             p.addOption(
                 {QStringLiteral("cover"), QStringLiteral("ジャケット画像。"), QStringLiteral("PICTURE")});
             p.addOption(profile_option());
             p.addOption(
                 {QStringLiteral("standard-cover"), QStringLiteral("画像がないとき標準画像を使います。")});
             // Two names for one option: -o STILL.png and --output STILL.png set the same value.
             p.addOption({{QStringLiteral("o"), QStringLiteral("output")},
                          QStringLiteral("書き出すPNG。"),
                          QStringLiteral("STILL.png")});
         },
         run_preview},
        {QStringLiteral("tags"), QStringLiteral("SONG.mp3"),
         QStringLiteral("タイトル・アーティスト・アルバム（なければ既定値）と曲の長さを表示します。"),
         [](QCommandLineParser&) {}, run_tags},
    };
    return table;
}

// An option name as the user typed it: one letter after one dash, longer names after two.
QString option_as_typed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The parser's own error texts are English; the tool says the same in Japanese.
QString parse_error_message(const QCommandLineParser& parser, const QString& command_name)
{
    // static, so each pattern is compiled once. The capture takes what Qt put between the quotes,
    // and the anchors keep a longer text from matching by accident.
    static const QRegularExpression missing_value(QStringLiteral("^Missing value after '(.*)'\\.$"));
    static const QRegularExpression unexpected_value(QStringLiteral("^Unexpected value after '(.*)'\\.$"));

    QString message;
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        QStringList typed;
        // Collects all the unknown names, so a user who mistyped two options sees both in one
        // message.
        for (const QString& name : unknown)
            typed.append(option_as_typed(name));
        message = QStringLiteral("不明なオプションです：%1").arg(typed.join(QStringLiteral(" ")));
    } else if (const auto match = missing_value.match(parser.errorText()); match.hasMatch()) {
        message = QStringLiteral("オプション %1 には値が必要です。").arg(match.captured(1));
    } else if (const auto match = unexpected_value.match(parser.errorText()); match.hasMatch()) {
        message = QStringLiteral("オプション %1 は値を取りません。").arg(match.captured(1));
    } else {
        message = QStringLiteral("コマンドラインを解釈できませんでした。");
    }
    return message +
           QStringLiteral("\n\nオプションの一覧は kovalin-cli %1 --help で表示します。").arg(command_name);
}

// The parser's help with its English headings in Japanese and the command as its name.
QString help_text(const QCommandLineParser& parser, const QString& program_and_command)
{
    QString help = parser.helpText().trimmed();
    // Qt names the program by its full path; the help names the command.
    help.replace(QCoreApplication::arguments().constFirst(), program_and_command);
    // Runs after the program's path has been replaced, so the captured text is already the
    // command's name. The brackets are escaped because they would otherwise form a character
    // class.
    help.replace(
        QRegularExpression(QStringLiteral("^Usage: (.*) \\[options\\]"), QRegularExpression::MultilineOption),
        QStringLiteral("使い方: \\1 [オプション]"));
    help.replace(QRegularExpression(QStringLiteral("^Options:$"), QRegularExpression::MultilineOption),
                 QStringLiteral("オプション:"));
    help.replace(QRegularExpression(QStringLiteral("^Arguments:$"), QRegularExpression::MultilineOption),
                 QStringLiteral("引数:"));
    return help;
}

// The first argument that is not valid UTF-8, as Qt decoded it (unreadable bytes as U+FFFD).
// Such a name no longer names its file once decoded, so nothing could find it.
std::optional<QString> unreadable_argument(const QByteArrayList& raw_arguments)
{
    // Starts at 1: element 0 names the program and is not something the user chose.
    for (qsizetype i = 1; i < raw_arguments.size(); ++i) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        // The type must be QString: decode() only returns a proxy, and the conversion does the
        // decoding that hasError() reports on.
        const QString decoded = decoder.decode(raw_arguments.at(i));
        if (decoder.hasError())
            return decoded;
    }
    return std::nullopt;
}

} // namespace

int run_command_line(const QStringList& arguments, const QByteArrayList& raw_arguments)
{
    if (const std::optional<QString> name = unreadable_argument(raw_arguments)) {
        print_err(QStringLiteral("名前を読み取れないファイルまたはフォルダーが指定されました：%1\n"
                                 "ファイル名にUTF-8として読めない文字があります。"
                                 "ファイル名を変更してからやり直してください。")
                      .arg(*name));
        // A name that cannot be read counts as a problem with the file and not as wrong usage,
        // hence not EXIT_USAGE.
        return EXIT_PROBLEMS;
    }

    // An absent command becomes an empty string, so it shares the path of an empty argument below.
    const QString first = arguments.size() > 1 ? arguments.at(1) : QString();
    if (first.isEmpty() || first == QLatin1String("-h") || first == QLatin1String("--help") ||
        first == QLatin1String("help")) {
        print_out(GENERAL_HELP);
        return first.isEmpty() ? EXIT_USAGE : EXIT_DONE;
    }

    const auto& table = commands();
    // The comparison is exact, letter case included: "Batch" is an unknown command.
    const auto command =
        std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == first; });
    if (command == table.end()) {
        print_err(QStringLiteral("不明なコマンドです：%1\n\n").arg(first) + GENERAL_HELP);
        return EXIT_USAGE;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(command->description);
    const QCommandLineOption help_option({QStringLiteral("h"), QStringLiteral("help")},
                                         QStringLiteral("このヘルプを表示します。"));
    parser.addOption(help_option);
    parser.addPositionalArgument(command->synopsis, QString());
    command->add_options(parser);

    // A copy, because the caller's list is const and the command word has to go. Left in, that
    // word would count as a positional argument, and "tags a.mp3" would fail the test for exactly
    // one song.
    QStringList command_arguments = arguments;
    command_arguments.removeAt(1); // the parser sees "kovalin-cli [options] ARGS"
    command_arguments[0] = PROGRAM + QLatin1Char(' ') + command->name;
    // Tested before --help, so a line with both --help and an unknown option reports the option.
    if (!parser.parse(command_arguments)) {
        print_err(parse_error_message(parser, command->name));
        return EXIT_USAGE;
    }
    // Answered before the command runs, so "convert --help" works without naming a song.
    if (parser.isSet(help_option)) {
        print_out(help_text(parser, command_arguments.constFirst()));
        return EXIT_DONE;
    }
    return command->run(parser);
}

} // namespace cli
