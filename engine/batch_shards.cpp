/*
 * Splits a batch between processes that need not talk to each other: each hashes a song's relative
 * path and keeps the songs whose number is its own.
 */
#include "engine/batch_shards.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <QtEndian>

namespace converter {

std::optional<BatchShard> parse_batch_shard(const QString& text)
{
    // At most nine digits, so toInt cannot overflow.
    static const QRegularExpression form(QStringLiteral("^([0-9]{1,9})/([0-9]{1,9})$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const BatchShard shard{match.captured(1).toInt(), match.captured(2).toInt()};
    // Also rules out a count of zero: "0/0" fails the first test and "1/0" the second.
    if (shard.index < 1 || shard.index > shard.count)
        return std::nullopt;
    return shard;
}

int shard_of_song(const QString& relative_path, int count)
{
    if (count <= 1)
        return 1;
    // A name can reach two machines in two normal forms (macOS hands out decomposed names).
    const QByteArray digest = QCryptographicHash::hash(
        relative_path.normalized(QString::NormalizationForm_C).toUtf8(), QCryptographicHash::Sha256);
    const quint64 value = qFromBigEndian<quint64>(digest.constData());
    // A value of 10 with 4 parts leaves 2, which is part 3.
    return static_cast<int>(value % static_cast<quint64>(count)) + 1;
}

bool belongs_to_shard(const BatchShard& shard, const QString& input_folder, const QString& mp3_file)
{
    if (shard.is_whole())
        return true;
    return shard_of_song(QDir(input_folder).relativeFilePath(mp3_file), shard.count) == shard.index;
}

} // namespace converter
