/*
 * Names the entries through which the window's state is written to QSettings and read back at the
 * next start.
 */
#pragma once

#include <QString>

// The keys of the remembered settings (organisation "Brelmoth", application "Kovalin").
namespace gui {

// Changing a key's text leaves values saved under the old one unread, so users get the default.
inline const QString KEY_CONVERSION_MODE = QStringLiteral("conversion_mode");
inline const QString KEY_OUTPUT_PROFILE = QStringLiteral("output_profile");
inline const QString KEY_AUTO_OUTPUT_FOLDER = QStringLiteral("auto_output_folder");
inline const QString KEY_BATCH_INPUT_FOLDER = QStringLiteral("batch_input_folder");
inline const QString KEY_BATCH_OUTPUT_FOLDER = QStringLiteral("batch_output_folder");
// Also written as soon as a folder is picked.
inline const QString KEY_SINGLE_OUTPUT_FOLDER = QStringLiteral("single_output_folder");
inline const QString KEY_SINGLE_MP3_FILE = QStringLiteral("single_mp3_file");
inline const QString KEY_SINGLE_COVER_FILE = QStringLiteral("single_cover_file");
inline const QString KEY_SINGLE_OUTPUT_FILE = QStringLiteral("single_output_file");
inline const QString KEY_ALBUM_VIDEO = QStringLiteral("album_video");

} // namespace gui
