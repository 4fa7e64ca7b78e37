#pragma once

#include <QString>

namespace converter {

// Messages about the user's input files, shared by the encoding run and the preview still.
inline const QString MP3_NOT_FOUND = QStringLiteral("MP3ファイルが見つかりません。");
inline const QString COVER_NOT_FOUND = QStringLiteral("ジャケット画像が見つかりません。");
inline const QString INPUT_FOLDER_NOT_FOUND = QStringLiteral("入力フォルダーが見つかりません。");
inline const QString NO_MP3_IN_FOLDER = QStringLiteral("入力フォルダーにMP3ファイルがありません。");
inline const QString MP3_NAME_UNREADABLE = QStringLiteral(
    "MP3ファイルの名前を読み取れません。\n"
    "ファイル名にUTF-8として読めない文字があります。ファイル名を変更してからやり直してください。");
inline const QString COVER_NAME_UNREADABLE = QStringLiteral(
    "ジャケット画像の名前を読み取れません。\n"
    "ファイル名にUTF-8として読めない文字があります。ファイル名を変更してからやり直してください。");

// A name that is not valid in the file-name encoding reaches the program with its unreadable
// bytes replaced by U+FFFD and no longer names its file. For a file that was not found, these
// say so instead of "not found".
inline QString missing_mp3_message(const QString& path)
{
    return path.contains(QChar::ReplacementCharacter) ? MP3_NAME_UNREADABLE : MP3_NOT_FOUND;
}

inline QString missing_cover_message(const QString& path)
{
    return path.contains(QChar::ReplacementCharacter) ? COVER_NAME_UNREADABLE : COVER_NOT_FOUND;
}

} // namespace converter
