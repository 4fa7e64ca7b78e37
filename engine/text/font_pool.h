#pragma once

#include "engine/text/font_data.h"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace converter {

// Fonts loaded earlier and released since, handed out again instead of being read anew:
// opening the font file and preparing FreeType and HarfBuzz for it take about a millisecond,
// and every info panel and standard cover uses two fonts. A font belongs to one Font object
// at a time, so nothing in it is ever used by two threads at once. It is handed out again only
// for the same size, and only while its file keeps the path, length and modification time
// that it was read with.
class FontPool {
public:
    std::unique_ptr<Font::Data> take(const Font::Data::Source& source, int size)
    {
        const std::lock_guard lock(mutex_);
        const auto found = std::find_if(idle_.begin(), idle_.end(), [&](const auto& data) {
            return data->size == size && data->source == source;
        });
        if (found == idle_.end())
            return nullptr;
        std::unique_ptr<Font::Data> data = std::move(*found);
        idle_.erase(found);
        return data;
    }

    // The font file's bytes as a font in use or kept already holds them, else read now: the
    // fonts of every size share one copy of the file.
    std::shared_ptr<const FontBytes> file_bytes(const Font::Data::Source& source)
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(files_, [](const auto& file) { return file.second.expired(); });
        for (const auto& [known, bytes] : files_) {
            if (known == source) {
                if (std::shared_ptr<const FontBytes> held = bytes.lock())
                    return held;
            }
        }
        auto bytes = std::make_shared<const FontBytes>(source.path);
        files_.emplace_back(source, bytes);
        return bytes;
    }

    void give_back(std::unique_ptr<Font::Data> data)
    {
        const std::lock_guard lock(mutex_);
        if (idle_.size() == MAX_IDLE)
            idle_.erase(idle_.begin());
        idle_.push_back(std::move(data));
    }

private:
    // Enough for the sizes of both profiles' panels and covers, on a few threads.
    static constexpr std::size_t MAX_IDLE = 16;

    std::mutex mutex_;
    std::vector<std::unique_ptr<Font::Data>> idle_; // the oldest first
    std::vector<std::pair<Font::Data::Source, std::weak_ptr<const FontBytes>>> files_;
};

// The process's one pool.
FontPool& font_pool();

} // namespace converter
