/*
 * Repeats a file removal or a replacing rename while its error says that the file is held open.
 * Both public calls wrap the plain operation in a lambda and share one retry loop, which judges
 * each attempt by the error code that the lambda fills in. The caller gets the error of the last
 * attempt.
 */
#include "engine/held_files.h"

#include "engine/long_paths.h"

#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace converter {
namespace {

constexpr std::chrono::milliseconds RETRY_DELAY{50};

// Runs the call until it succeeds, fails for another reason, or the patience is spent.
template <typename Call>
void retry_while_held(Call call, std::error_code& error)
{
    const auto deadline = std::chrono::steady_clock::now() + HELD_FILE_PATIENCE;
    for (;;) {
        call();
        // Gives up before a pause that would end past the deadline: 1960 ms in, another 50 would
        // pass 2000, so it returns without sleeping.
        if (!is_held_open(error) || std::chrono::steady_clock::now() + RETRY_DELAY > deadline)
            return;
        std::this_thread::sleep_for(RETRY_DELAY);
    }
}

} // namespace

bool is_held_open(const std::error_code& error)
{
#ifdef Q_OS_WIN
    // The numbers below are Windows error codes and mean something else in another category.
    if (error.category() != std::system_category())
        return false;
    switch (error.value()) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_ACCESS_DENIED:
        return true;
    default:
        return false;
    }
#else
    Q_UNUSED(error);
    return false;
#endif
}

bool remove_path_patiently(const QString& path, std::error_code& error)
{
    bool removed = false;
    retry_while_held([&] { removed = remove_path(path, error); }, error);
    return removed;
}

void rename_replacing_patiently(const QString& from, const QString& to, std::error_code& error)
{
    retry_while_held([&] { rename_replacing(from, to, error); }, error);
}

} // namespace converter
