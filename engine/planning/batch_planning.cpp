/*
 * Plans one video per MP3 of a folder, settling each song's cover and output path before
 * conversion. build_batch_items() lists the folder once and tries the cover sources in a fixed
 * order: the song's own picture, the common one, the embedded one, then the standard cover if
 * allowed. A song left with none goes to the missing list. The cover type stored in the item tells
 * extract_item_cover() whether a picture still has to be extracted.
 */
#include "engine/planning/batch_planning.h"

#include "engine/encoding/encoding_run.h"
#include "engine/errors.h"
#include "engine/file_names.h"
#include "engine/frame/standard_cover.h"
#include "engine/input_messages.h"
#include "engine/planning/folder_listing.h"
#include "engine/songs/song_tags.h"

#include <QDir>
#include <QFileInfo>

namespace converter {

BatchPlan build_batch_items(const QString& input_folder, const QString& output_folder,
                            const QString& profile_name, bool use_standard_for_missing,
                            const std::atomic<bool>* cancel_event, const BatchShard& shard)
{
    validate_environment();
    if (!QFileInfo(input_folder).isDir())
        throw ConversionError(INPUT_FOLDER_NOT_FOUND);

    // One listing serves the song selection and every cover look-up of the plan.
    const QStringList files = list_regular_files(input_folder);
    QStringList mp3_files = select_mp3_files(files);
    sort_by_folded_file_name(mp3_files);
    if (mp3_files.isEmpty())
        throw ConversionError(NO_MP3_IN_FOLDER);

    const CoverIndex covers(picture_files(files));
    BatchPlan plan;
    plan.common_cover = covers.common_cover();
    // An upper bound: songs of other shards and songs without a picture add no item.
    plan.items.reserve(static_cast<size_t>(mp3_files.size()));
    const QDir output_dir(output_folder);

    for (const QString& mp3_file : mp3_files) {
        if (!belongs_to_shard(shard, input_folder, mp3_file))
            continue;
        // Extracting embedded pictures makes a large folder's plan take a while.
        if (cancel_event && cancel_event->load())
            throw ConversionCancelled();
        const QString base_name = split_file_name(QFileInfo(mp3_file).fileName()).base;
        QString cover_file;
        QString cover_type;
        if (std::optional<QString> individual = covers.find(base_name)) {
            cover_file = *individual;
            cover_type = COVER_TYPE_INDIVIDUAL;
        } else if (plan.common_cover) {
            // Once a common cover exists, embedded pictures are not looked at and the missing list
            // stays empty.
            cover_file = *plan.common_cover;
            cover_type = COVER_TYPE_COMMON;
        } else if (has_embedded_cover(mp3_file)) {
            // Extracted only when the song converts, so that a batch of thousands never holds
            // thousands of pictures at once.
            cover_type = COVER_TYPE_EMBEDDED;
        } else if (use_standard_for_missing) {
            cover_file = create_standard_cover(mp3_file, profile_name);
            cover_type = COVER_TYPE_STANDARD;
        } else {
            plan.missing.append(mp3_file);
            continue;
        }
        // Both values go in with a single arg() call, so a "%2" inside a song's file name stays as
        // it is. A base name "Song" with a profile "x" gives "Song_x.mp4".
        const QString output_name = QStringLiteral("%1_%2.mp4").arg(base_name, profile_name);
        plan.items.push_back(BatchItem{mp3_file, cover_file, output_dir.filePath(output_name), cover_type});
    }
    return plan;
}

QString extract_item_cover(const BatchItem& item)
{
    // Every other type had its cover file set during planning.
    if (item.cover_type != COVER_TYPE_EMBEDDED)
        return item.cover_file;
    if (std::optional<QString> embedded = extract_embedded_cover(item.mp3_file))
        return *embedded;
    throw ConversionError(COVER_NOT_FOUND);
}

} // namespace converter
