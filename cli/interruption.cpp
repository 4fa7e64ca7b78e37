#include "cli/interruption.h"

#include "engine/errors.h"
#include "jobs/cancellable_worker.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#endif

namespace cli {
namespace {

std::atomic<bool> interrupted_flag{false};
std::atomic<gui::CancellableWorker*> current_worker{nullptr};

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
static_assert(std::atomic<gui::CancellableWorker*>::is_always_lock_free);

void interrupt()
{
    // Only lock-free atomic stores: safe inside a signal handler.
    interrupted_flag.store(true);
    if (gui::CancellableWorker* worker = current_worker.load())
        worker->request_cancel();
}

#ifdef Q_OS_WIN

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI on_console_event(DWORD event)
{
    interrupt();
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        return TRUE;
    // The console is closing (or the user logs off): the system ends the process as soon as this
    // returns. Wait here while the main thread stops FFmpeg, removes the unfinished MP4 and
    // exits, which ends this thread too; the system allows that about five seconds.
    Sleep(INFINITE);
    return TRUE;
}

// Windows tells a console program of the session's end (logoff, shutdown, a restart for updates)
// through the console only while it loads no window library, and Qt loads one. The end comes to
// top-level windows instead: a hidden one of our own, on a thread of its own, takes it.
LRESULT CALLBACK session_window_procedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param)
{
    switch (message) {
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_ENDSESSION:
        if (w_param) {
            // As on Ctrl-C; the system ends the process once this returns. Wait here while the
            // main thread stops FFmpeg, removes the unfinished MP4, writes the log and exits,
            // which ends this thread too.
            interrupt();
            Sleep(INFINITE);
        }
        return 0;
    default:
        return DefWindowProcW(window, message, w_param, l_param);
    }
}

DWORD WINAPI run_session_window(void*)
{
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = session_window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"KovalinCliSession";
    RegisterClassW(&window_class);
    // Top-level, never shown: message-only windows are not told of the session's end.
    const HWND window = CreateWindowExW(0, window_class.lpszClassName, L"kovalin-cli", WS_OVERLAPPED, 0, 0, 0, 0,
                                        nullptr, nullptr, window_class.hInstance, nullptr);
    if (!window)
        return 0;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

#else

extern "C" void on_interruption(int)
{
    interrupt();
}

#endif

} // namespace

#ifdef Q_OS_WIN

void install_interruption_handlers()
{
    // Ctrl-C that the starting program chose to ignore stays ignored; Ctrl-Break always comes.
    SetConsoleCtrlHandler(on_console_event, TRUE);
    if (const HANDLE thread = CreateThread(nullptr, 0, run_session_window, nullptr, 0, nullptr))
        CloseHandle(thread);
}

#else

void install_interruption_handlers()
{
    struct sigaction action {};
    action.sa_handler = on_interruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t handled;
    sigemptyset(&handled);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller chose to ignore stays ignored (nohup, background jobs of a script).
        struct sigaction current {};
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        sigaction(signal_number, &action, nullptr);
        sigaddset(&handled, signal_number);
    }
    // A signal mask inherited from the parent must not hold back the signals handled here; one
    // that is already pending arrives now.
    sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

#endif

const std::atomic<bool>& interrupted()
{
    return interrupted_flag;
}

void stop_if_interrupted()
{
    if (interrupted_flag.load())
        throw converter::ConversionCancelled();
}

void set_cancellable_worker(gui::CancellableWorker* worker)
{
    current_worker.store(worker);
    if (worker && interrupted_flag.load())
        worker->request_cancel();
}

} // namespace cli
