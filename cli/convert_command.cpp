/*
 * Converts one song and turns success, cancellation or failure into a log entry, a printed message
 * and an exit status. The song, profile and output folder are settled first, and a problem there
 * returns before any log entry is written. The cover choice and the conversion then share one try
 * block, so an exception from either reaches the same handlers.
 */
#include "cli/convert_command.h"

#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/interruption.h"
#include "cli/options.h"
#include "cli/reporting.h"
#include "engine/converter.h"
#include "engine/errors.h"
#include "engine/work_area.h"
#include "jobs/display_path.h"
#include "jobs/outcome_texts.h"

#include <QDateTime>
#include <QFileInfo>

namespace cli {

using converter::ConversionCancelled;
using converter::ConversionError;

int run_convert(const QCommandLineParser& parser)
{
    const std::optional<QString> song = named_song(parser);
    if (!song)
        return EXIT_USAGE;
    const std::optional<QString> profile = chosen_profile(parser);
    if (!profile)
        return EXIT_USAGE;

    const QString& mp3 = *song;
    const QString out = parser.value(QStringLiteral("out"));
    if (!make_output_folder(out))
        return EXIT_PROBLEMS;
    const QString output = single_output(mp3, out, *profile);
    // Must run before convert. A relative output is resolved against the current directory:
    // out/a.mp4 started from /music gives /music/out.
    converter::set_temp_directory(QFileInfo(output).absolutePath());
    // Declared outside the try block, so it lives until the function returns, after the handlers
    // have written their log.
    WorkAreaCleanup cleanup;

    const QString shown_output = gui::windows_display_path(output);
    // The time is taken before the work starts, so all three outcomes log the start, not the end.
    const gui::ConversionLogInfo log_info{QDateTime::currentDateTime(), gui::LOG_MODE_SINGLE,
                                          gui::windows_display_path(mp3), shown_output, *profile};
    try {
        const std::optional<QString> cover = chosen_cover(parser, mp3, *profile);
        if (!cover) {
            print_err(missing_cover_message());
            return EXIT_PROBLEMS;
        }

        const converter::SongTags tags = converter::convert(mp3, *cover, output, *profile, &interrupted());
        const std::optional<QString> log =
            write_log(log_info, gui::RESULT_SUCCESS,
                      gui::single_success_details(tags.title, tags.artist, tags.album, shown_output));
        print_out(gui::single_success_message(*profile, shown_output) + gui::log_note(log));
        return EXIT_DONE;
    } catch (const ConversionCancelled& cancellation) {
        // The log is written before printing because the message ends with a note about it.
        const std::optional<QString> log =
            write_log(log_info, gui::RESULT_CANCELLED, gui::single_cancel_details(cancellation.left_behind()));
        print_err(gui::single_cancel_message(cancellation.left_behind()) + gui::log_note(log));
        return EXIT_INTERRUPTED;
    } catch (...) {
        QString message;
        try {
            // Rethrows the exception being handled to sort it by type; current_general_error_text
            // takes no argument, so it is called while that exception is still current.
            throw;
        } catch (const ConversionError& error) {
            message = error.message();
        } catch (...) {
            message = gui::unexpected_error_message(converter::current_general_error_text());
        }
        const std::optional<QString> log = write_log(log_info, gui::RESULT_FAILED, message);
        print_err(gui::failure_message(message, log));
        return EXIT_PROBLEMS;
    }
}

} // namespace cli
