#pragma once

// The kovalin-cli that the command-line tests run.

#include "support/fixtures.h"

#include <QDir>
#include <QFile>
#include <QString>

namespace cli_testing {

// A copy of the built program in a private application folder beside an ffmpeg/ffmpeg link to
// the system's FFmpeg, made once per test program. The conversion logs that kovalin-cli writes
// beside itself stay in that temporary folder and never reach the build's application folder.
inline QString cli_path()
{
    static const testing_support::TempFolder application;
    static const QString program = [] {
        const QString copy = application.file(QStringLiteral("kovalin-cli"));
        QFile::copy(QStringLiteral(KOVALIN_CLI), copy);
        QDir().mkpath(application.file(QStringLiteral("ffmpeg")));
        QFile::link(testing_support::system_ffmpeg(), application.file(QStringLiteral("ffmpeg/ffmpeg")));
        return copy;
    }();
    return program;
}

} // namespace cli_testing
