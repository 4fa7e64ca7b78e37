/*
 * Reads an MP3's play time in milliseconds, giving 0 for anything that is not a readable regular
 * file.
 */
#include "engine/song_length.h"

#include <QFile>
#include <QFileInfo>

#include <taglib/mpegfile.h>

namespace converter {

qint64 song_length_ms(const QString& mp3_file)
{
    try {
        if (!QFileInfo(mp3_file).isFile())
            return 0;
        const QByteArray encoded = QFile::encodeName(mp3_file);
        // The flag true requests the audio properties, without which every length would be 0.
        TagLib::MPEG::File file(encoded.constData(), true, TagLib::AudioProperties::Average);
        if (!file.isValid() || !file.audioProperties())
            return 0;
        return file.audioProperties()->lengthInMilliseconds();
    } catch (...) {
        return 0;
    }
}

} // namespace converter
