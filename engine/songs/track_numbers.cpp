#include "engine/songs/track_numbers.h"

#include "engine/file_names.h"
#include "engine/songs/mp3_file.h"

#include <QFileInfo>

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <memory>

namespace converter {
namespace {

constexpr int MAX_DIGITS = 6;

// The first text of an ID3v2 text frame, or an empty text.
QString first_text(const TagLib::ID3v2::Tag& tag, const char* frame_id)
{
    const TagLib::ID3v2::FrameList frames = tag.frameList(frame_id);
    if (frames.isEmpty())
        return {};
    const auto* frame = dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frames.front());
    if (!frame)
        return {};
    const TagLib::StringList texts = frame->fieldList();
    return texts.isEmpty() ? QString() : QString::fromStdString(texts.front().to8Bit(true));
}

} // namespace

std::optional<int> parse_position_number(const QString& text)
{
    // "3/12": the part before the slash is the song's own number.
    const QString number = trim_white_space(text.section(QLatin1Char('/'), 0, 0));
    if (number.isEmpty() || number.size() > MAX_DIGITS)
        return std::nullopt;
    int value = 0;
    for (const QChar c : number) {
        const int digit = c.digitValue();
        if (c.category() != QChar::Number_DecimalDigit || digit < 0)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

TrackPosition get_track_position(const QString& mp3_file)
{
    TrackPosition position;
    // Only regular files: a pipe or device named like an MP3 would block the reader.
    if (!QFileInfo(mp3_file).isFile())
        return position;
    try {
        const Mp3File file(mp3_file, false);
        if (!file->isOpen())
            return position;
        if (file->hasID3v2Tag()) {
            position.disc = parse_position_number(first_text(*file->ID3v2Tag(), "TPOS"));
            position.track = parse_position_number(first_text(*file->ID3v2Tag(), "TRCK"));
        }
        if (!position.track && file->hasID3v1Tag() && file->ID3v1Tag()->track() > 0)
            position.track = static_cast<int>(file->ID3v1Tag()->track());
    } catch (...) {
        // A tag that cannot be read gives no numbers beyond those already read.
    }
    return position;
}

} // namespace converter
