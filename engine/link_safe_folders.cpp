/*
 * Cleans, removes and creates work folders whose last names may turn out to be links. Outside
 * Windows the three public functions start with reach, which hands back an open parent and one
 * last name; their own system calls then work relative to open descriptors, so a folder swapped
 * higher up does not redirect them. Cleaning keeps a fixed order: engine files with retries, then
 * empty subfolders, then the folder itself, because a folder can go only once it is empty. The
 * Windows branch keeps that order but works on whole paths through folder_entries and remove_path,
 * and ignores the unfollowed count.
 */
#include "engine/link_safe_folders.h"

#include "engine/app_paths.h"
#include "engine/errors.h"
#include "engine/held_files.h"
#include "engine/long_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#ifndef Q_OS_WIN
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace converter {
namespace {

// Folders nested deeper than this below a work area are left as they are.
constexpr int MAX_DEPTH = 128;

#ifndef Q_OS_WIN

// Takes the errno value as an argument, so the caller reads it before anything here can overwrite
// it. A value of 13 for /out/temp gives "[Errno 13] Permission denied: '/out/temp'".
[[noreturn]] void throw_file_system_error(int error_number, const QString& path)
{
    const std::error_code cause(error_number, std::generic_category());
    // The message and the path go into one arg call, which fills both places in a single pass, so
    // a "%3" inside the message text is not taken for a placeholder.
    throw FileSystemError(QStringLiteral("[Errno %1] %2: '%3'")
                              .arg(cause.value())
                              .arg(QString::fromStdString(cause.message()), path));
}

// Sole owner of one file descriptor, with -1 for none. It can be moved but not copied, since two
// owners would close the same number twice, the second time perhaps hitting a file opened in
// between.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        // The swap hands the old descriptor to the other object, whose destructor closes it. In
        // reach this closes each folder as soon as the next one has replaced it.
        std::swap(fd_, other.fd_);
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }

private:
    int fd_;
};

// O_NOFOLLOW guards only the last part of a path, so name must be a single name without a slash. A
// link or a plain file there gives a Descriptor that is not open, with errno telling why.
Descriptor open_folder_at(int parent, const QByteArray& name)
{
    return Descriptor(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// Looks at the entry itself, not at what it points to. A missing name or a failed call also
// answers false.
bool is_link_at(int parent, const QByteArray& name)
{
    struct stat status {};
    return ::fstatat(parent, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

// The opened parent of the folder's last name, and that name. The names from the last
// `unfollowed` on are entered without following a link; a link met on the way there is removed
// (the parent is then not open).
struct Reached {
    Descriptor parent;
    QByteArray name;
};

// For "/out/temp/p1" with unfollowed 2, name becomes "p1", "temp" is entered without following
// links, and "/out" is opened normally, links included. A caller must test parent before using it.
Reached reach(const QString& folder, int unfollowed)
{
    QStringList names = QDir::cleanPath(QDir::fromNativeSeparators(folder)).split(u'/');
    Reached reached;
    // At least one name must be left over as the base, so the relative path "temp/p1" with
    // unfollowed 2 is refused with the parent not open.
    if (names.size() < unfollowed + 1 || unfollowed < 1)
        return reached;
    reached.name = QFile::encodeName(names.takeLast());
    QStringList unfollowed_names;
    for (int i = 1; i < unfollowed; ++i)
        unfollowed_names.prepend(names.takeLast());
    // For "/temp/p1" with unfollowed 2 only the empty name before the first slash is left, which
    // joins to an empty string and means the root.
    const QString base = names.join(u'/');
    Descriptor current(
        ::open(QFile::encodeName(base.isEmpty() ? QStringLiteral("/") : base).constData(),
               O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const QString& name : unfollowed_names) {
        if (!current.is_open())
            return reached;
        const QByteArray encoded = QFile::encodeName(name);
        Descriptor next = open_folder_at(current.get(), encoded);
        if (!next.is_open() && is_link_at(current.get(), encoded))
            ::unlinkat(current.get(), encoded.constData(), 0);
        // After a failed open this leaves current closed: the check at the top of the loop stops
        // the next step, and after the last name the parent is handed back as not open.
        current = std::move(next);
    }
    reached.parent = std::move(current);
    return reached;
}

// The names of the folder's entries, "." and ".." left out, listed through a handle of their own
// so that the folder's stays where it is.
std::vector<QByteArray> entry_names(int folder)
{
    std::vector<QByteArray> names;
    // fdopendir takes over the descriptor and closedir closes it, so the caller's own must not be
    // passed. The duplicate shares its read position with the original, which is why the listing
    // is rewound first: without that, a second attempt would start at the end and find nothing.
    const int listing_fd = ::dup(folder);
    DIR* listing = listing_fd >= 0 ? ::fdopendir(listing_fd) : nullptr;
    if (!listing) {
        if (listing_fd >= 0)
            ::close(listing_fd);
        return names;
    }
    ::rewinddir(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

// Deletes the engine's files directly inside the folder; returns (deleted, remaining).
std::pair<int, int> delete_engine_files_once(int folder, const QString& folder_path,
                                             const EngineFileRemoval& removal)
{
    // The names are collected before the first deletion, so removing entries cannot disturb a
    // listing still in progress.
    const std::vector<QByteArray> names = entry_names(folder);
    int deleted = 0;
    int remaining = 0;
    for (const QByteArray& name : names) {
        const QString decoded = QFile::decodeName(name);
        if (!removal.is_engine_file(decoded))
            continue;
        struct stat status {};
        // An entry that has vanished since the listing, or a folder that merely has a matching
        // name, counts neither as deleted nor as remaining, so it causes no retry.
        if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !(S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)))
            continue;
        const bool removed = removal.remove_instead
                                 ? removal.remove_instead(QDir(folder_path).filePath(decoded))
                                 : ::unlinkat(folder, name.constData(), 0) == 0;
        ++(removed ? deleted : remaining);
    }
    return {deleted, remaining};
}

// Below the folder, every empty folder goes, the deepest first; links are never entered.
void remove_empty_folders_below(int folder, int depth)
{
    // The work folder itself is depth 0, so folders up to 128 levels below it can go. A chain of
    // 129 nested folders stays whole, since the deepest one keeps each of its parents from being
    // empty.
    if (depth >= MAX_DEPTH)
        return;
    std::vector<QByteArray> subfolders;
    for (const QByteArray& name : entry_names(folder)) {
        struct stat status {};
        // Without AT_SYMLINK_NOFOLLOW a link to a folder would pass as a folder here.
        if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode))
            subfolders.push_back(name);
    }
    for (const QByteArray& name : subfolders) {
        if (const Descriptor subfolder = open_folder_at(folder, name); subfolder.is_open())
            remove_empty_folders_below(subfolder.get(), depth + 1);
        ::unlinkat(folder, name.constData(), AT_REMOVEDIR); // only an empty folder goes
    }
}

#endif

} // namespace

#ifndef Q_OS_WIN

int clean_folder_without_following(const QString& folder, int unfollowed, const EngineFileRemoval& removal,
                                   int attempts, std::chrono::milliseconds retry_delay)
{
    const Reached reached = reach(folder, unfollowed);
    if (!reached.parent.is_open())
        return 0;
    const int parent = reached.parent.get();
    // The link is tested before opening, because open_folder_at fails on a link just as on a
    // missing folder. The removed link is not part of the returned count.
    if (is_link_at(parent, reached.name)) {
        ::unlinkat(parent, reached.name.constData(), 0);
        return 0;
    }
    const Descriptor target = open_folder_at(parent, reached.name);
    if (!target.is_open())
        return 0;
    int count = 0;
    // Each attempt lists the folder anew, so a file deleted earlier is not counted twice. Three
    // attempts sleep at most twice, as nothing follows the last one.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const auto [deleted, remaining] = delete_engine_files_once(target.get(), folder, removal);
        count += deleted;
        if (remaining == 0)
            break;
        if (attempt < attempts - 1)
            std::this_thread::sleep_for(retry_delay);
    }
    remove_empty_folders_below(target.get(), 0);
    ::unlinkat(parent, reached.name.constData(), AT_REMOVEDIR);
    return count;
}

void remove_empty_folder_without_following(const QString& folder, int unfollowed)
{
    const Reached reached = reach(folder, unfollowed);
    if (!reached.parent.is_open())
        return;
    // unlinkat removes a folder only with AT_REMOVEDIR and a link only without it, so the kind has
    // to be known first.
    const bool link = is_link_at(reached.parent.get(), reached.name);
    ::unlinkat(reached.parent.get(), reached.name.constData(), link ? 0 : AT_REMOVEDIR);
}

void make_folder_without_following(const QString& folder, int unfollowed, bool private_to_user)
{
    const Reached reached = reach(folder, unfollowed);
    if (!reached.parent.is_open())
        throw_file_system_error(errno ? errno : ENOENT, QDir::toNativeSeparators(folder));
    const int parent = reached.parent.get();
    const mode_t mode = private_to_user ? S_IRWXU : (S_IRWXU | S_IRWXG | S_IRWXO);
    // The second round exists for a link found at the name: the first removes it, the second makes
    // the folder. If a link is there again, the loop ends and EEXIST is thrown.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // An existing entry is accepted at first and then examined: a link is replaced, a folder
        // is used, and a plain file fails in open_folder_at.
        if (::mkdirat(parent, reached.name.constData(), mode) == 0 || errno == EEXIST) {
            if (is_link_at(parent, reached.name)) {
                ::unlinkat(parent, reached.name.constData(), 0);
                continue;
            }
            const Descriptor made = open_folder_at(parent, reached.name);
            if (!made.is_open())
                throw_file_system_error(errno, QDir::toNativeSeparators(folder));
            if (!private_to_user)
                return;
            // Owner and mode are read and changed through the open descriptor, so they concern the
            // very folder that was opened, even if its name is given to another meanwhile.
            struct stat status {};
            if (::fstat(made.get(), &status) != 0)
                throw_file_system_error(errno, QDir::toNativeSeparators(folder));
            if (status.st_uid != ::geteuid())
                throw_file_system_error(EPERM, QDir::toNativeSeparators(folder));
            // The mode passed to mkdirat has no effect on a folder that already existed, so one
            // with mode 0755 is narrowed to 0700 here.
            if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(made.get(), S_IRWXU) != 0)
                throw_file_system_error(errno, QDir::toNativeSeparators(folder));
            return;
        }
        throw_file_system_error(errno, QDir::toNativeSeparators(folder));
    }
    throw_file_system_error(EEXIST, QDir::toNativeSeparators(folder));
}

#else

// Windows: links there need rights an ordinary user seldom has, and every call takes the long
// form of a path when it needs it (long_paths.h).

namespace {

// Finds the entry in a listing of the parent, ignoring case as Windows names do. If the parent
// cannot be listed, the answer is false.
bool is_link(const QString& path)
{
    std::error_code error;
    for (const FolderEntry& entry : folder_entries(QFileInfo(path).path(), error)) {
        if (entry.name.compare(QFileInfo(path).fileName(), Qt::CaseInsensitive) == 0)
            return entry.is_link;
    }
    return false;
}

// The folders below folder (links never entered), each after the folders inside it.
void collect_folders_below(const QString& folder, int depth, QStringList& deepest_first)
{
    if (depth >= MAX_DEPTH)
        return;
    std::error_code error;
    for (const FolderEntry& entry : folder_entries(folder, error)) {
        if (!entry.is_folder || entry.is_link)
            continue;
        const QString below = QDir(folder).filePath(entry.name);
        collect_folders_below(below, depth + 1, deepest_first);
        deepest_first.append(below);
    }
}

} // namespace

int clean_folder_without_following(const QString& folder, int, const EngineFileRemoval& removal, int attempts,
                                   std::chrono::milliseconds retry_delay)
{
    std::error_code error;
    if (is_link(folder)) {
        remove_path(folder, error);
        return 0;
    }
    if (!QFileInfo(folder).isDir())
        return 0;
    // Beyond the attempts asked for, files that another program holds open are waited for as long
    // as held_files.h waits for one.
    const auto deadline = std::chrono::steady_clock::now() + HELD_FILE_PATIENCE;
    int count = 0;
    // At least one pass is made, whatever attempts says. With remove_instead set, remove_error
    // stays empty, so the callback's failures bring no error code to is_held_open.
    for (int attempt = 0;; ++attempt) {
        int remaining = 0;
        bool held = false;
        for (const FolderEntry& entry : folder_entries(folder, error)) {
            if (!(entry.is_file || entry.is_link) || entry.is_folder || !removal.is_engine_file(entry.name))
                continue;
            const QString path = QDir(folder).filePath(entry.name);
            std::error_code remove_error;
            const bool removed = removal.remove_instead ? removal.remove_instead(path)
                                                        : remove_path(path, remove_error) && !remove_error;
            ++(removed ? count : remaining);
            held = held || is_held_open(remove_error);
        }
        if (remaining == 0)
            break;
        // Waiting past the attempts goes on only if this pass met a held file and one more delay
        // still ends before the deadline.
        const bool patient = held && std::chrono::steady_clock::now() + retry_delay <= deadline;
        if (attempt >= attempts - 1 && !patient)
            break;
        std::this_thread::sleep_for(retry_delay);
    }
    QStringList folders;
    collect_folders_below(folder, 0, folders);
    for (const QString& below : folders)
        remove_path(below, error); // only an empty folder goes
    remove_path(folder, error);
    return count;
}

void remove_empty_folder_without_following(const QString& folder, int)
{
    std::error_code error;
    remove_path(folder, error); // a link goes as a link, a folder only when empty
}

void make_folder_without_following(const QString& folder, int, bool)
{
    std::error_code error;
    // The link has to go first, so that create_folder does not meet it at that name.
    if (is_link(folder))
        remove_path(folder, error);
    create_folder(folder);
}

#endif

} // namespace converter
