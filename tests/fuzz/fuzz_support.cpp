/*
 * Gives each fuzz target process one Qt application and one temporary folder, below which the
 * FFmpeg path, the engine's temp directory and the input files all lie.
 */
#include "tests/fuzz/fuzz_support.h"

#include "engine/app_paths.h"
#include "engine/work_area.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace fuzzing {
namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir temporary;
    return temporary;
}

} // namespace

void start_qt()
{
    // QCoreApplication keeps references to argc and argv, so they have to live as long as it does.
    static int argc = 1;
    static char name[] = "kovalin-fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* application = [] {
        auto* made = new QCoreApplication(argc, argv);
        converter::set_ffmpeg_executable_for_testing(folder().filePath(QStringLiteral("no-ffmpeg/ffmpeg")));
        converter::set_temp_directory(folder().filePath(QStringLiteral("output")));
        return made;
    }();
    (void)application;
}

QString input_file(const std::uint8_t* data, std::size_t size, const QString& name)
{
    const QString path = folder().filePath(name);
    QFile file(path);
    // Truncate drops what is left of a longer earlier input under this name.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    return path;
}

} // namespace fuzzing
