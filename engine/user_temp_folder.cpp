/*
 * Picks one folder per process for the work areas outside an output folder, and creates and checks
 * it separately. The choice makes nothing on disk unless the preferred name is already unusable.
 * ensure_user_temp_folder has to run before the folder is used, since the state seen at choosing
 * time may have changed.
 */
#include "engine/user_temp_folder.h"

#include "engine/app_paths.h"
#include "engine/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace converter {
namespace {

namespace fs = std::filesystem;

#ifndef Q_OS_WIN
const QString UNSAFE_FOLDER = QStringLiteral(
    "一時フォルダーを安全に使用できないため、処理を中止しました。\n"
    "このフォルダーはリンクであるか、他のユーザーが所有しているか、他のユーザーからも開ける状態です。\n\n%1");

enum class FolderState { Missing, Private, Unsafe };

// lstat examines the name itself, so a link fails S_ISDIR and is Unsafe whatever it points to.
// Only ENOENT means Missing; a name that cannot be examined is Unsafe. Mode 0750 leaves 0050 under
// the mask and is Unsafe, 0700 leaves 0.
FolderState state_of(const QString& folder)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0)
        return errno == ENOENT ? FolderState::Missing : FolderState::Unsafe;
    const bool is_private = S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
                            (status.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    return is_private ? FolderState::Private : FolderState::Unsafe;
}
#endif

} // namespace

QString user_temp_folder()
{
    // Static because choosing can make a folder with a new random name: a second evaluation could
    // give another path, and keep_when_empty compares with this one.
    static const QString folder =
        choose_user_temp_folder(qEnvironmentVariable("XDG_RUNTIME_DIR"), QDir::tempPath());
    return folder;
}

#ifdef Q_OS_WIN

QString choose_user_temp_folder(const QString&, const QString& temp_dir)
{
    return QDir(temp_dir).filePath(QStringLiteral("Kovalin")); // %TEMP% is the user's own
}

bool keep_when_empty(const QString&)
{
    return false;
}

void ensure_user_temp_folder(const QString& folder)
{
    std::error_code error;
    fs::create_directories(to_fs_path(folder), error);
    if (error || !QFileInfo(folder).isDir())
        throw FileSystemError(QStringLiteral("cannot create the work area: '%1'").arg(folder));
}

#else

QString choose_user_temp_folder(const QString& runtime_dir, const QString& temp_dir)
{
    // A runtime folder that is not there (an environment carried over by su or sudo) is no use.
    const QString candidate = QDir::isAbsolutePath(runtime_dir) && QFileInfo(runtime_dir).isDir()
                                  ? QDir(runtime_dir).filePath(QStringLiteral("Kovalin"))
                                  : QDir(temp_dir).filePath(QStringLiteral("Kovalin-%1").arg(::geteuid()));
    if (state_of(candidate) != FolderState::Unsafe)
        return candidate;
    // mkdtemp replaces the six X in this buffer with the name it made, so the buffer must be
    // writable.
    QByteArray fresh = QFile::encodeName(candidate + QStringLiteral("-XXXXXX"));
    if (::mkdtemp(fresh.data()))
        return QFile::decodeName(fresh);
    return candidate; // its first use reports it
}

bool keep_when_empty(const QString& folder)
{
    return folder == user_temp_folder();
}

void ensure_user_temp_folder(const QString& folder)
{
    if (state_of(folder) == FolderState::Missing) {
        std::error_code error;
        // The error is not read here: without the parent, mkdir below fails and its errno reaches
        // the message.
        fs::create_directories(to_fs_path(QFileInfo(folder).path()), error);
        // Closed to others from the start; a folder that appeared meanwhile is checked below.
        if (::mkdir(QFile::encodeName(folder).constData(), S_IRWXU) != 0 && errno != EEXIST) {
            // Copies errno before the string building below can change it.
            const std::error_code cause(errno, std::generic_category());
            throw FileSystemError(QStringLiteral("[Errno %1] %2: '%3'")
                                      .arg(cause.value())
                                      .arg(QString::fromStdString(cause.message()), folder));
        }
    }
    if (state_of(folder) != FolderState::Private)
        throw FileSystemError(UNSAFE_FOLDER.arg(QDir::toNativeSeparators(folder)));
}

#endif

} // namespace converter
