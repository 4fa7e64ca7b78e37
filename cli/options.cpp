/*
 * Turns the options that the commands share into absolute paths, a profile name, a cover and an
 * output path. Readers that fail on what the user typed print the message themselves and return
 * nothing, so the caller only picks an exit status; chosen_cover instead returns nothing silently,
 * and missing_cover_message holds the text for that case. The output functions and
 * make_output_folder share one test for whether --out is a folder, so they agree on where a video
 * goes.
 */
#include "cli/options.h"

#include "cli/console.h"
#include "engine/app_paths.h"
#include "engine/converter.h"
#include "engine/errors.h"
#include "engine/profiles.h"
#include "jobs/output_naming.h"

#include <QDir>
#include <QFileInfo>

namespace cli {
namespace {

// --out names the MP4 itself only when it ends in ".mp4" (in any letter case) and is not an
// existing folder; any other value is the folder to write into.
bool names_output_folder(const QString& out)
{
    // The disk is looked at only for values ending in ".mp4". An empty value also counts as a
    // folder here, so the callers test for that first.
    return !out.endsWith(QStringLiteral(".mp4"), Qt::CaseInsensitive) || QFileInfo(absolute(out)).isDir();
}

} // namespace

QString absolute(const QString& path)
{
    return converter::absolute_path(path);
}

std::optional<QString> named_song(const QCommandLineParser& parser)
{
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1) {
        print_err(QStringLiteral("MP3ファイルを1つ指定してください。"));
        return std::nullopt;
    }
    return absolute(positional.first());
}

std::optional<QString> chosen_profile(const QCommandLineParser& parser)
{
    const QString name = parser.isSet(QStringLiteral("profile")) ? parser.value(QStringLiteral("profile"))
                                                                 : QStringLiteral("FHD");
    try {
        // Returns the name held by the profile that was found, not the text that was typed.
        return converter::get_profile(name).name;
    } catch (const converter::ConversionError& error) {
        print_err(error.message());
        return std::nullopt;
    }
}

QCommandLineOption profile_option()
{
    return {QStringLiteral("profile"),
            QStringLiteral("出力サイズ FHD（1920×1080、既定）または SD（720×480）。"),
            QStringLiteral("FHD|SD")};
}

std::optional<QString> chosen_cover(const QCommandLineParser& parser, const QString& mp3,
                                    const QString& profile)
{
    // An explicit --cover ends the search without a look at the file, so --standard-cover then has
    // no effect.
    if (parser.isSet(QStringLiteral("cover")))
        return absolute(parser.value(QStringLiteral("cover")));
    if (const std::optional<converter::FoundCover> found = converter::find_cover(mp3))
        return found->path;
    // The standard picture is created only once the search has found nothing, so the option never
    // replaces a cover that exists.
    if (parser.isSet(QStringLiteral("standard-cover")))
        return converter::create_standard_cover(mp3, profile);
    return std::nullopt;
}

QString missing_cover_message()
{
    return QStringLiteral(
        "ジャケット画像がありません。\n標準画像で変換するには --standard-cover を付けてください。");
}

QString single_output(const QString& mp3, const QString& out, const QString& profile)
{
    if (out.isEmpty())
        return gui::join_path(QFileInfo(mp3).absolutePath(), gui::output_name_with_profile(mp3, profile));
    // For song.mp3 with FHD, "--out videos" gives song_FHD.mp4 inside the folder videos, taken
    // against the current folder.
    if (names_output_folder(out))
        return gui::join_path(absolute(out), gui::output_name_with_profile(mp3, profile));
    return absolute(gui::normalized_single_output(out, profile));
}

QString album_output(const QString& input_folder, const QString& out, const QString& profile)
{
    if (out.isEmpty())
        return gui::default_album_output(input_folder, profile);
    if (names_output_folder(out))
        return gui::join_path(absolute(out), gui::album_output_name(input_folder, profile));
    return absolute(gui::normalized_single_output(out, profile));
}

bool make_output_folder(const QString& out)
{
    // For a value that names the MP4 itself nothing is created, not even its parent folder.
    if (out.isEmpty() || !names_output_folder(out))
        return true;
    const QString folder = absolute(out);
    // mkpath also succeeds for a folder that is already there, so repeating a command is no error.
    if (QDir().mkpath(folder) && QFileInfo(folder).isDir())
        return true;
    print_err(QStringLiteral("フォルダーを作成できませんでした：%1").arg(folder));
    return false;
}

} // namespace cli
