/*
 * Reads the playing time from TagLib's audio properties, turning exceptions into 0.
 */
#include "engine/songs/song_length.h"

#include "engine/songs/mp3_file.h"

#include <QFileInfo>

#include <taglib/mpegfile.h>

namespace converter {

qint64 song_length_ms(const QString& mp3_file)
{
    try {
        if (!QFileInfo(mp3_file).isFile())
            return 0;
        // True makes TagLib parse the audio properties; with false, audioProperties() would be
        // null.
        const Mp3File file(mp3_file, true);
        if (!file->isValid() || !file->audioProperties())
            return 0;
        return file->audioProperties()->lengthInMilliseconds();
    } catch (...) {
        return 0;
    }
}

} // namespace converter
