// An MP3 as the song reader takes it: ID3v2 text frames and attached pictures and an ID3v1 tag
// through TagLib, the texts' legacy encodings, the picture's check, the track and disc numbers,
// and the audio length.

#include "engine/songs/song_length.h"
#include "engine/songs/song_tags.h"
#include "engine/songs/track_numbers.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::start_qt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzzing::input_file(data, size, QStringLiteral("song.mp3"));
    const converter::SongTags tags = converter::get_tags(path);
    // Each text is there, its default at least.
    if (tags.title.isEmpty() || tags.artist.isEmpty() || tags.album.isEmpty())
        __builtin_trap();
    if (converter::has_embedded_cover(path) && !converter::extract_embedded_cover(path))
        __builtin_trap();
    const converter::TrackPosition position = converter::get_track_position(path);
    for (const std::optional<int>& number : {position.disc, position.track}) {
        if (number && (*number < 0 || *number > 999999))
            __builtin_trap();
    }
    converter::song_length_ms(path);
    return 0;
}
