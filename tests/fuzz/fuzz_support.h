#pragma once

// What the fuzz targets share: Qt set up once, and the input as a file for the readers that take a
// path.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// Creates the application object once, and points the engine's FFmpeg at a program that does not
// exist, so that no target starts a process (the cover check then refuses what it would have
// asked FFmpeg about).
void start_qt();

// The input written whole to a file of this process's own temporary folder, under the name given
// (its extension may matter to the reader); the same path for every call with that name.
QString input_file(const std::uint8_t* data, std::size_t size, const QString& name);

inline QByteArray input_bytes(const std::uint8_t* data, std::size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

} // namespace fuzzing
