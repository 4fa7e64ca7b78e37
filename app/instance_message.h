#pragma once

// The message by which a later start of Kovalin hands its files and folders to the running one
// (WM_COPYDATA on Windows): the paths in UTF-16, separated by NUL characters, which no path holds.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

// The message's kind: "KVLP".
inline constexpr unsigned long PATHS_MESSAGE_KIND = 0x4B564C50;

// More than this is no message of ours; about ten thousand long paths.
inline constexpr qsizetype MAX_PATHS_MESSAGE_BYTES = 4 * 1024 * 1024;

// The message's data for the paths.
QByteArray paths_message_data(const QStringList& paths);

// The paths that a message's data carries, empty ones left out. Nothing when the data cannot be
// such a message (an odd number of bytes, more than MAX_PATHS_MESSAGE_BYTES).
QStringList paths_from_message_data(QByteArrayView data);
