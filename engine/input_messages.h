#pragma once

#include <QString>

namespace converter {

// Messages about the user's input files, shared by the encoding run and the preview still.
inline const QString MP3_NOT_FOUND = QStringLiteral("MP3ファイルが見つかりません。");
inline const QString COVER_NOT_FOUND = QStringLiteral("ジャケット画像が見つかりません。");

} // namespace converter
