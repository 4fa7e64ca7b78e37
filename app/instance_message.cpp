/*
 * Turns a path list into raw UTF-16 bytes in the machine's byte order and back, with the same NUL
 * separator both ways.
 */
#include "app/instance_message.h"

#include <QString>

#include <cstring>

QByteArray paths_message_data(const QStringList& paths)
{
    const QString text = paths.join(QChar(u'\0'));
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
}

QStringList paths_from_message_data(QByteArrayView data)
{
    if (data.size() % qsizetype(sizeof(char16_t)) != 0 || data.size() > MAX_PATHS_MESSAGE_BYTES)
        return {};
    // Copied: the sender's buffer need not be aligned for UTF-16.
    QString text(data.size() / qsizetype(sizeof(char16_t)), Qt::Uninitialized);
    // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!data.isEmpty())
        std::memcpy(text.data(), data.data(), static_cast<size_t>(data.size()));
    return text.split(QChar(u'\0'), Qt::SkipEmptyParts);
}
