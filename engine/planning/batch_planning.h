#pragma once

#include "engine/planning/batch_shards.h"
#include "engine/profiles.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <optional>
#include <vector>

namespace converter {

struct BatchPlan {
    std::vector<BatchItem> items;        // one per convertible MP3, in MP3 order
    QStringList missing;                 // MP3s without any picture, in MP3 order
    std::optional<QString> common_cover; // the folder's common cover, if any
};

// Plans the conversion of every MP3 directly inside input_folder into output_folder, or of those
// that belong to the shard: the songs of other shards get neither an item nor a place in the
// missing list, and none of their pictures is looked at. A shard without songs gives an empty
// plan; a folder without MP3s fails whatever the shard.
// Throws ConversionError; checks cancel_event (may be null) before each song and throws
// ConversionCancelled when it is set.
// A song whose cover is the picture embedded in its MP3 gets an item without a cover file: the
// picture is only looked at here, and extracted when the song converts (extract_item_cover).
BatchPlan build_batch_items(const QString& input_folder, const QString& output_folder,
                            const QString& profile_name, bool use_standard_for_missing = false,
                            const std::atomic<bool>* cancel_event = nullptr, const BatchShard& shard = {});

// The cover file for the item's conversion: its own, or the MP3's embedded picture extracted into
// the work area now (the caller removes it once the song is done). Throws ConversionError
// ("ジャケット画像が見つかりません。") when that picture has gone since the plan was made.
QString extract_item_cover(const BatchItem& item);

} // namespace converter
