#include "engine/text/font_bytes.h"

#include "engine/errors.h"

#include <QFile>

namespace converter {

FontBytes::FontBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImageError(QStringLiteral("cannot open font '%1': %2").arg(path, file.errorString()));
    const qint64 size = file.size();
    if (size <= 0)
        throw ImageError(QStringLiteral("font '%1' is empty").arg(path));
    bytes_ = file.readAll();
    // A file that shrank since its size was taken has lost part of its tables.
    if (bytes_.size() != size || file.error() != QFileDevice::NoError)
        throw ImageError(QStringLiteral("cannot read font '%1' whole: %2").arg(path, file.errorString()));
}

} // namespace converter
