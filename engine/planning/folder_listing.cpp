/*
 * Lists a folder once and then works on the paths in memory: the filters pick MP3s or pictures by
 * lower-cased extension, and CoverIndex maps each case-folded base name to its best picture. The
 * filters and the index look only at the text after the last slash, so they never go back to the
 * disk. Both filters and the listing keep the incoming order, which CoverIndex relies on to settle
 * ties.
 */
#include "engine/planning/folder_listing.h"

#include "engine/app_paths.h"
#include "engine/errors.h"
#include "engine/file_names.h"
#include "engine/long_paths.h"

#include <QDir>

#include <system_error>

namespace converter {
namespace {

[[noreturn]] void throw_listing_error(const std::error_code& error, const QString& folder)
{
    // Message and folder go into one arg call, so a folder name that itself contains "%1" is not
    // substituted again.
    throw FileSystemError(QStringLiteral("[Errno %1] %2: '%3'")
                              .arg(error.value())
                              .arg(QString::fromStdString(error.message()), folder));
}

QString file_name_of(const QString& path)
{
    // Without a slash the whole text is the name; a path ending in a slash gives an empty one.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace

QStringList list_regular_files(const QString& folder)
{
    std::error_code error;
    const std::vector<FolderEntry> entries = folder_entries(folder, error);
    if (error)
        throw_listing_error(error, folder);
    const QDir dir(folder);
    QStringList files;
    for (const FolderEntry& entry : entries) {
        if (entry.is_file)
            files.append(dir.filePath(entry.name));
    }
    return files;
}

QStringList select_mp3_files(const QStringList& paths)
{
    QStringList mp3_files;
    for (const QString& path : paths) {
        if (lower_extension(file_name_of(path)) == QLatin1String(".mp3"))
            mp3_files.append(path);
    }
    return mp3_files;
}

QStringList picture_files(const QStringList& paths)
{
    QStringList pictures;
    for (const QString& path : paths) {
        if (image_extensions().contains(lower_extension(file_name_of(path))))
            pictures.append(path);
    }
    return pictures;
}

CoverIndex::CoverIndex(const QStringList& pictures)
{
    best_by_folded_base_.reserve(pictures.size());
    for (const QString& path : pictures) {
        const NameParts parts = split_file_name(file_name_of(path));
        // The position in image_extensions() is the rank, lower being better: Cover.PNG (rank 2)
        // gives way to a later cover.jpg (rank 0).
        const qsizetype rank = image_extensions().indexOf(parts.extension.toLower());
        if (rank < 0)
            continue;
        const QString key = fold_case(parts.base);
        const auto existing = best_by_folded_base_.constFind(key);
        // Only a strictly better extension replaces an earlier picture: ties keep listing order.
        if (existing == best_by_folded_base_.cend() || rank < existing->extension_rank)
            best_by_folded_base_.insert(key, Candidate{rank, path});
    }
}

std::optional<QString> CoverIndex::find(const QString& base_name) const
{
    const auto found = best_by_folded_base_.constFind(fold_case(base_name));
    if (found == best_by_folded_base_.cend())
        return std::nullopt;
    return found->path;
}

std::optional<QString> CoverIndex::common_cover() const
{
    // Stem order outweighs extension, so cover.png wins over folder.jpg.
    for (const QString& stem : common_cover_stems()) {
        if (std::optional<QString> cover = find(stem))
            return cover;
    }
    return std::nullopt;
}

} // namespace converter
