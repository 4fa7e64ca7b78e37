/*
 * Builds the path of the lock file beside an output, keeping its name within the length limit.
 * output_lock_path supplies the extension, beside_output joins it to the mark and the stem, and
 * converting_stem shortens the base only when it is too long. Lengths are counted as the platform
 * counts them, in UTF-16 units on Windows and in encoded bytes elsewhere.
 */
#include "engine/encoding/converting_output.h"

#include "engine/app_paths.h"
#include "engine/file_lock.h"
#include "engine/file_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace converter {
namespace {

constexpr qsizetype MAX_NAME_BYTES = 255;

const QString CONVERTING_MARK = QStringLiteral(".__converting__");
const QString LOCK_EXTENSION = QStringLiteral(".lock");

qsizetype name_bytes(const QString& name)
{
#ifdef Q_OS_WIN
    // Windows counts a name's length in UTF-16 code units.
    return name.size();
#else
    return QFile::encodeName(name).size();
#endif
}

// Code units of the character at the index: 2 for a surrogate pair, otherwise 1.
qsizetype character_length(const QString& text, qsizetype at)
{
    const bool pair =
        text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
    return pair ? 2 : 1;
}

// The start of text that fits into max_bytes, never half a character.
QString leading_characters(const QString& text, qsizetype max_bytes)
{
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype length = character_length(text, end);
        bytes += name_bytes(text.mid(end, length));
        // Leaving before end moves on drops the character that does not fit as a whole.
        if (bytes > max_bytes)
            break;
        end += length;
    }
    return text.left(end);
}

QString converting_stem(const QFileInfo& output)
{
    const QString base = split_file_name(output.fileName()).base;
    // Room is kept for the longest name derived from the stem, so the shorter lock name fits as
    // well.
    const qsizetype longest_addition =
        name_bytes(CONVERTING_MARK + LOCK_EXTENSION + STALE_LOCK_REMOVAL_EXTENSION);
    if (name_bytes(base) + longest_addition <= MAX_NAME_BYTES)
        return base;
    // The hash covers the whole file name, taken before the cut, so the part cut off still counts.
    const QString tag = QLatin1Char('~') + text_hash(output.fileName());
    return leading_characters(base, MAX_NAME_BYTES - longest_addition - tag.size()) + tag;
}

QString beside_output(const QString& output_file, const QString& extension)
{
    const QFileInfo info(output_file);
    return QDir(info.path()).filePath(converting_stem(info) + CONVERTING_MARK + extension);
}

} // namespace

QString output_lock_path(const QString& output_file)
{
    return beside_output(output_file, LOCK_EXTENSION);
}

} // namespace converter
