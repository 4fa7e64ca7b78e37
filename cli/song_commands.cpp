/*
 * Runs the preview and tags commands from the parsed command line to an exit status. Both settle
 * usage errors before they touch the song. run_preview has the engine render a still and then
 * copies it to the target, with exceptions turned into a status in one place; run_tags only reads
 * and prints tab-separated lines.
 */
#include "cli/song_commands.h"

#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/interruption.h"
#include "cli/options.h"
#include "cli/progress_line.h"
#include "cli/reporting.h"
#include "engine/converter.h"
#include "engine/errors.h"
#include "engine/input_messages.h"
#include "jobs/display_path.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace cli {
namespace {

// Puts a complete copy of the file in the target's place in one rename, so that an existing
// target is either left as it was or replaced whole.
bool replace_with_copy(const QString& source, const QString& target)
{
    QFile in(source);
    QSaveFile out(target);
    // QSaveFile writes to a temporary file, and leaving without commit discards it, so each early
    // return keeps the old target.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        const QByteArray block = in.read(1024 * 1024);
        // An empty block before the end means a read error; without this test the loop would never
        // finish. A short write counts as a failure too.
        if (block.isEmpty() || out.write(block) != block.size())
            return false;
    }
    return out.commit();
}

} // namespace

int run_preview(const QCommandLineParser& parser)
{
    const std::optional<QString> song = named_song(parser);
    if (!song)
        return EXIT_USAGE;
    if (!parser.isSet(QStringLiteral("output"))) {
        print_err(QStringLiteral("書き出すPNGを -o で指定してください。"));
        return EXIT_USAGE;
    }
    const std::optional<QString> profile = chosen_profile(parser);
    if (!profile)
        return EXIT_USAGE;

    const QString& mp3 = *song;
    const QString target = absolute(parser.value(QStringLiteral("output")));
    // Declared outside the try, so the clean-up runs after the still has been copied, or after the
    // catch block has reported the failure.
    WorkAreaCleanup cleanup;
    try {
        // Inside the try because the search and the standard cover run engine code, whose
        // exceptions must end as an exit status.
        const std::optional<QString> cover = chosen_cover(parser, mp3, *profile);
        if (!cover) {
            print_err(missing_cover_message());
            return EXIT_PROBLEMS;
        }
        stop_if_interrupted();
        const QString still = converter::create_preview_image(mp3, *cover, *profile, &interrupted(),
                                                              converter::PngDeflate::Compressed);
        stop_if_interrupted();
        if (!replace_with_copy(still, target)) {
            print_err(QStringLiteral("PNGを書き出せませんでした：%1").arg(gui::windows_display_path(target)));
            return EXIT_PROBLEMS;
        }
        print_out(gui::windows_display_path(target));
        return EXIT_DONE;
    } catch (...) {
        return report_current_failure();
    }
}

int run_tags(const QCommandLineParser& parser)
{
    const std::optional<QString> song = named_song(parser);
    if (!song)
        return EXIT_USAGE;
    const QString& mp3 = *song;
    if (!QFileInfo(mp3).isFile()) {
        print_err(converter::missing_mp3_message(mp3));
        return EXIT_PROBLEMS;
    }
    const converter::SongTags tags = converter::get_tags(mp3);
    const qint64 length = converter::song_length_ms(mp3);
    // There is no try block here, so an interruption is reported directly, before anything is
    // printed.
    if (interrupted())
        return report_interruption();
    // A length of zero or less is printed as unknown. The four texts go in with one arg call, so a
    // title containing "%2" is not taken for a placeholder.
    print_out(QStringLiteral("TITLE\t%1\nARTIST\t%2\nALBUM\t%3\nLENGTH\t%4")
                  .arg(field(tags.title), field(tags.artist), field(tags.album),
                       length > 0 ? format_duration(length) : QStringLiteral("不明")));
    return EXIT_DONE;
}

} // namespace cli
