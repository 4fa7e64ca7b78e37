#pragma once

#include <QString>

#include <optional>

namespace converter {

// One of `count` disjoint parts of a batch, numbered from 1. Several processes, on one machine or
// many, each take one part of the same input folder and together convert every song once.
struct BatchShard {
    int index = 1;
    int count = 1;

    bool is_whole() const { return count == 1; }
    bool operator==(const BatchShard&) const = default;
};

// "K/N" with 1 <= K <= N, digits only; nothing for any other text.
std::optional<BatchShard> parse_batch_shard(const QString& text);

// The part (1 to count) that a song belongs to, from its path relative to the input folder. The
// value depends on that path alone, never on the other songs or on the machine: the path is taken
// with "/" separators, in Unicode NFC, as UTF-8; the first eight bytes of its SHA-256, read as a
// big-endian number, modulo count, plus one.
int shard_of_song(const QString& relative_path, int count);

// Whether the MP3 inside the input folder belongs to the shard.
bool belongs_to_shard(const BatchShard& shard, const QString& input_folder, const QString& mp3_file);

} // namespace converter
