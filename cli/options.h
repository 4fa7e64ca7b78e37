#pragma once

// The options that several commands share: --profile, --cover, --out and the standard cover.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <optional>

namespace cli {

// The path made absolute, with links resolved as the engine resolves them.
QString absolute(const QString& path);

// The one MP3 that a song command names, made absolute; nothing (after a message) when the
// command line names none or several.
std::optional<QString> named_song(const QCommandLineParser& parser);

QCommandLineOption profile_option();

// Reads --profile; nothing (after a message) when the name is not a profile.
std::optional<QString> chosen_profile(const QCommandLineParser& parser);

// --cover as given, or the cover found as the window finds it (the individual cover, the
// folder's common cover, the embedded picture), then the standard cover when
// --standard-cover allows it.
std::optional<QString> chosen_cover(const QCommandLineParser& parser, const QString& mp3,
                                    const QString& profile);

// What a song without any picture is told.
QString missing_cover_message();

// The output of a single song for --out: a folder gets "{stem}_{profile}.mp4" inside it; a file
// name ending in ".mp4" is normalised as the window normalises a typed one; nothing given, the
// MP3's folder.
QString single_output(const QString& mp3, const QString& out, const QString& profile);

// The album video for --out: a folder gets "{input folder name}_album_{profile}.mp4" inside it; a
// file name ending in ".mp4" is normalised as for a single song; nothing given, that name beside
// the input folder.
QString album_output(const QString& input_folder, const QString& out, const QString& profile);

// Creates the folder that --out names when it is missing; false (after a message) when it
// cannot be created.
bool make_output_folder(const QString& out);

} // namespace cli
