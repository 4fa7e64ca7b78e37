#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace converter {

// The regular files directly inside a folder (links followed), as paths joined to the folder
// as given, in the order the file system lists them. Throws FileSystemError when the folder
// cannot be listed.
QStringList list_regular_files(const QString& folder);

// The MP3s among paths (extension .mp3 in any letter case), in the order given.
QStringList select_mp3_files(const QStringList& paths);

// The picture files among paths: those whose lower-cased extension is a cover extension.
QStringList picture_files(const QStringList& paths);

// Cover look-up over one listing of a folder's pictures, so that a whole folder of songs is
// matched without listing it again for every song. For each case-folded base name it keeps the
// picture with the best extension (.jpg, .jpeg, .png); pictures equal in both keep the listing
// order, exactly as ordering by extension and then by folded name with a stable sort would.
class CoverIndex {
public:
    explicit CoverIndex(const QStringList& pictures);

    // The best picture whose case-folded base name equals base_name case-folded.
    std::optional<QString> find(const QString& base_name) const;

    // The common cover: the stems cover, folder, album in this order, each with its best picture.
    std::optional<QString> common_cover() const;

private:
    struct Candidate {
        qsizetype extension_rank;
        QString path;
    };
    QHash<QString, Candidate> best_by_folded_base_;
};

} // namespace converter
