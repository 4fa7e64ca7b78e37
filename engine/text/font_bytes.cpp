#include "engine/text/font_bytes.h"

#include "engine/errors.h"

namespace converter {

FontBytes::FontBytes(const QString& path) : file_(path)
{
    if (!file_.open(QIODevice::ReadOnly))
        throw ImageError(QStringLiteral("cannot open font '%1': %2").arg(path, file_.errorString()));
    const qint64 size = file_.size();
    if (size <= 0)
        throw ImageError(QStringLiteral("font '%1' is empty").arg(path));
    if (const uchar* mapped = file_.map(0, size)) {
        data_ = mapped;
        size_ = static_cast<std::size_t>(size);
        return;
    }
    read_ = file_.readAll();
    if (read_.size() != size)
        throw ImageError(QStringLiteral("cannot read font '%1': %2").arg(path, file_.errorString()));
    data_ = reinterpret_cast<const unsigned char*>(read_.constData());
    size_ = static_cast<std::size_t>(read_.size());
}

} // namespace converter
