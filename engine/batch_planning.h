#pragma once

#include "engine/batch_shards.h"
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
BatchPlan build_batch_items(const QString& input_folder, const QString& output_folder,
                            const QString& profile_name, bool use_standard_for_missing = false,
                            const std::atomic<bool>* cancel_event = nullptr, const BatchShard& shard = {});

} // namespace converter
