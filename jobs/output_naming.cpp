/*
 * Derives output paths from input paths in two ways. The functions for file paths cut the text at
 * its last slash and put it together again, so a relative path stays relative. Those for a whole
 * input folder go through parent_and_name, which uses std::filesystem to find the folder's name
 * and the place beside it.
 */
#include "jobs/output_naming.h"

#include "engine/app_paths.h"
#include "engine/file_names.h"

#include <QDir>

#include <filesystem>
#include <utility>

namespace gui {
namespace {

const QString AUTOMATIC_OUTPUT_SUFFIX = QStringLiteral("_MP4");

// A folder's parent and its own name, by the platform's path rules: a trailing separator does not
// count, and a root, whose name is empty, is its own parent.
std::pair<std::filesystem::path, QString> parent_and_name(const QString& folder_path)
{
    std::filesystem::path folder = converter::to_fs_path(folder_path);
    // "/music/Best Of/" has an empty filename until one step up drops the separator, giving
    // "/music" and "Best Of". The has_relative_path test ends the loop at a root, whose parent is
    // itself.
    while (folder.has_relative_path() && !folder.has_filename())
        folder = folder.parent_path();
    const QString name = converter::from_fs_path(folder.filename());
    return {folder.has_relative_path() ? folder.parent_path() : folder, name};
}

} // namespace

QString folder_part(const QString& path)
{
    const QString generic = QDir::fromNativeSeparators(path);
    const qsizetype slash = generic.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {};
    QString head = generic.left(slash + 1);
    // Repeated separators are dropped, but "/" and "C:/" keep theirs: "C:" alone would mean the
    // current folder of that drive.
    while (head.size() > 1 && head.endsWith(QLatin1Char('/')) && !head.endsWith(QStringLiteral(":/")))
        head.chop(1);
    return head;
}

QString file_name_part(const QString& path)
{
    const QString generic = QDir::fromNativeSeparators(path);
    // Without a slash lastIndexOf gives -1, so mid(0) returns the whole text; a path ending in a
    // slash gives an empty name.
    return generic.mid(generic.lastIndexOf(QLatin1Char('/')) + 1);
}

QString join_path(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        return name;
    // Roots from folder_part still end in a slash, and a second one must not follow.
    if (folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

QString output_name_with_profile(const QString& mp3_path, const QString& profile_name)
{
    const QString stem = converter::split_file_name(file_name_part(mp3_path)).base;
    // Both values go in at once, so a song named "100%2" keeps its name.
    return QStringLiteral("%1_%2.mp4").arg(stem, profile_name);
}

QString normalized_single_output(const QString& output_path, const QString& profile_name)
{
    const converter::NameParts parts = converter::split_file_name(file_name_part(output_path));
    // Whatever the extension was (or none), the name without it gets one profile suffix.
    QString base = parts.base;
    // Switching "song_FHD.mp4" to SD gives "song_SD.mp4" rather than "song_FHD_SD.mp4". The match
    // is case-sensitive and removes one suffix: "a_SD_FHD" becomes "a_SD" before the profile is
    // added.
    if (base.endsWith(QStringLiteral("_FHD")))
        base.chop(4);
    else if (base.endsWith(QStringLiteral("_SD")))
        base.chop(3);
    return join_path(folder_part(output_path), QStringLiteral("%1_%2.mp4").arg(base, profile_name));
}

QString automatic_output_folder(const QString& input_folder)
{
    const auto [parent, name] = parent_and_name(input_folder);
    // "/music/Best Of" gives "/music/Best Of_MP4". For a relative "songs" the parent is empty and
    // the result is "songs_MP4".
    return converter::from_fs_path(parent / converter::to_fs_path(name + AUTOMATIC_OUTPUT_SUFFIX));
}

QString album_output_name(const QString& input_folder, const QString& profile_name)
{
    return QStringLiteral("%1_album_%2.mp4").arg(parent_and_name(input_folder).second, profile_name);
}

QString default_album_output(const QString& input_folder, const QString& profile_name)
{
    const std::filesystem::path parent = parent_and_name(input_folder).first;
    return converter::from_fs_path(parent /
                                   converter::to_fs_path(album_output_name(input_folder, profile_name)));
}

} // namespace gui
