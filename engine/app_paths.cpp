/*
 * Finds the application's folder, FFmpeg and the font, and turns paths into one absolute form. The
 * test setters and the getters share one mutex-guarded set of overrides, read again on each call,
 * while the application folder is worked out once and kept. Paths to be resolved go through
 * to_fs_path into the standard library and come back through from_fs_path.
 */
#include "engine/app_paths.h"

#include "engine/errors.h"
#include "engine/long_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <system_error>

#ifdef Q_OS_WIN
#include <string>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#endif

namespace converter {
namespace {

// An empty string means no override. For the font, the override wins over the default, and the
// default over the system's file.
struct PathOverrides {
    std::mutex mutex;
    QString ffmpeg;
    QString font;
    QString default_font;
};

PathOverrides& overrides()
{
    // Created on first use, which C++ makes thread-safe, so the order of static initialisation
    // does not matter.
    static PathOverrides instance;
    return instance;
}

QString executable_path()
{
#ifdef Q_OS_WIN
    // The system knows it before any application object exists (the tests have none).
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return QCoreApplication::applicationFilePath();
        // A path that does not fit is cut and the full buffer size is returned. Only a smaller
        // length proves the path whole; otherwise the buffer doubles, from 260 to 520 and on.
        if (length < buffer.size())
            return QDir::fromNativeSeparators(QString::fromWCharArray(buffer.data(), length));
        buffer.resize(buffer.size() * 2);
    }
#else
    // applicationFilePath needs an application object; before there is one, the kernel's link to
    // the running program answers.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
#endif
}

#ifdef Q_OS_WIN
// Meiryo in the system's fonts folder, wherever Windows lives (it need not be drive C:).
QString windows_font_file()
{
    QString folder;
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, KF_FLAG_DEFAULT, nullptr, &known)))
        folder = QString::fromWCharArray(known);
    // The buffer must be released even when the call failed, and a null pointer is accepted.
    CoTaskMemFree(known);
    if (folder.isEmpty())
        folder = QStringLiteral("C:\\Windows\\Fonts");
    return QDir::toNativeSeparators(QDir(folder).filePath(QStringLiteral("meiryo.ttc")));
}
#endif

} // namespace

QString base_dir()
{
    // Links are resolved before the folder is taken: a link /usr/bin/app to /opt/app/app gives
    // /opt/app, where the bundled files are looked for.
    static const QString dir = QFileInfo(QFileInfo(executable_path()).canonicalFilePath()).absolutePath();
    return dir;
}

QString bundled_ffmpeg()
{
#ifdef Q_OS_WIN
    return QDir(base_dir()).filePath(QStringLiteral("ffmpeg/ffmpeg.exe"));
#else
    return QDir(base_dir()).filePath(QStringLiteral("ffmpeg/ffmpeg"));
#endif
}

QString ffmpeg_executable()
{
    PathOverrides& o = overrides();
    const std::lock_guard lock(o.mutex);
    // The result is copied while the lock is held, so a setter on another thread cannot change it
    // halfway.
    return o.ffmpeg.isEmpty() ? bundled_ffmpeg() : o.ffmpeg;
}

QString font_file()
{
    PathOverrides& o = overrides();
    const std::lock_guard lock(o.mutex);
    if (!o.font.isEmpty())
        return o.font;
    if (!o.default_font.isEmpty())
        return o.default_font;
#ifdef Q_OS_WIN
    static const QString system_font = windows_font_file();
    return system_font;
#else
    return QStringLiteral("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc");
#endif
}

void set_ffmpeg_executable_for_testing(const QString& path)
{
    PathOverrides& o = overrides();
    const std::lock_guard lock(o.mutex);
    o.ffmpeg = path;
}

void set_font_file_for_testing(const QString& path)
{
    PathOverrides& o = overrides();
    const std::lock_guard lock(o.mutex);
    o.font = path;
}

void set_default_font_file_for_testing(const QString& path)
{
    PathOverrides& o = overrides();
    const std::lock_guard lock(o.mutex);
    o.default_font = path;
}

const QStringList& image_extensions()
{
    static const QStringList extensions{QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                        QStringLiteral(".png")};
    return extensions;
}

const QStringList& common_cover_stems()
{
    static const QStringList stems{QStringLiteral("cover"), QStringLiteral("folder"),
                                   QStringLiteral("album")};
    return stems;
}

std::filesystem::path to_fs_path(const QString& path)
{
#ifdef Q_OS_WIN
    // Wide characters avoid the narrow code page, which could lose Japanese names.
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

QString from_fs_path(const std::filesystem::path& path)
{
#ifdef Q_OS_WIN
    // The library joins with backslashes; Qt's form, used everywhere else, has slashes.
    return QDir::fromNativeSeparators(QString::fromStdWString(path.wstring()));
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

QString absolute_path(const QString& path)
{
    std::error_code error;
    // An empty path stands for the current folder.
    std::filesystem::path fs_path = to_fs_path(path.isEmpty() ? QStringLiteral(".") : path);
    // weakly_canonical may leave a path relative when its first part does not exist, so the
    // current folder is put in front beforehand.
    if (fs_path.is_relative())
        fs_path = std::filesystem::current_path(error) / fs_path;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(fs_path, error);
    if (error)
        resolved = fs_path.lexically_normal();
    QString text = from_fs_path(resolved);
    // weakly_canonical keeps a trailing separator of a folder path; the display and the
    // joins never want it (the root itself excepted).
    while (text.size() > 1 && (text.endsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('\\')))) {
        // "C:/" keeps its slash, because "C:" alone means the current folder of that drive. The
        // size test above protects "/" in the same way.
        if (text.size() == 3 && text.at(1) == QLatin1Char(':'))
            break;
        text.chop(1);
    }
    return text;
}

void create_folder(const QString& folder)
{
    std::error_code error;
    create_folders(folder, error);
    // Catches the case where no error came back but something other than a folder stands there.
    if (!error && !QFileInfo(folder).isDir())
        error = std::make_error_code(std::errc::file_exists);
    if (error) {
        throw FileSystemError(QStringLiteral("[Errno %1] %2: '%3'")
                                  .arg(error.value())
                                  .arg(QString::fromStdString(error.message()), folder));
    }
}

QString text_hash(const QString& text)
{
    quint32 hash = 2166136261u;
    for (const QChar c : text) {
        // Mixes in whole 16-bit units, so the result differs from an FNV-1a taken over bytes. The
        // product wraps at 32 bits, as the hash expects.
        hash ^= c.unicode();
        hash *= 16777619u;
    }
    // Zero padding keeps the length fixed: 1a2b becomes 00001a2b.
    return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

} // namespace converter
