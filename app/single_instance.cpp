#include "app/single_instance.h"

#ifdef Q_OS_WIN
#include "app/instance_message.h"
#include "app/launch.h"
#include "app/path_handoff.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <utility>

#include <windows.h>

#include <shellapi.h>

namespace {

constexpr wchar_t MUTEX_NAME[] = L"Local\\Kovalin_Ver1_0";
constexpr wchar_t APP_WINDOW_TITLE[] = L"Kovalin  Ver.1.0";
// The running instance's hidden window that takes the paths of later starts.
constexpr wchar_t PATHS_WINDOW_CLASS[] = L"Kovalin_Ver1_0_Paths";

// Both windows are looked for this many times, this far apart: the first instance may have just
// taken the guard and not opened its window yet, and its main window follows its splash.
constexpr int WINDOW_LOOKUPS = 30;
constexpr DWORD LOOKUP_INTERVAL_MS = 100;
// A running instance that does not take the paths within this time does not get them.
constexpr UINT PATHS_MESSAGE_TIMEOUT_MS = 5000;

HANDLE mutex_handle = nullptr;
HWND paths_window = nullptr;

// Where the paths go: the handoff once it exists, before that a list that it takes over.
QPointer<PathHandoff>& paths_receiver()
{
    static QPointer<PathHandoff> receiver;
    return receiver;
}

QStringList& early_paths()
{
    static QStringList paths;
    return paths;
}

// Runs on the main thread, while it waits for messages. The sender waits for the answer, so the
// paths are only kept here; the window loads them later.
LRESULT CALLBACK paths_window_procedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param)
{
    if (message != WM_COPYDATA)
        return DefWindowProcW(window, message, w_param, l_param);
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l_param);
    if (!data || data->dwData != PATHS_MESSAGE_KIND || !data->lpData)
        return FALSE;
    const QStringList paths = paths_from_message_data(
        QByteArrayView(static_cast<const char*>(data->lpData), static_cast<qsizetype>(data->cbData)));
    if (paths.isEmpty())
        return FALSE;
    if (PathHandoff* receiver = paths_receiver())
        receiver->add(paths);
    else
        early_paths() += paths;
    return TRUE;
}

void open_paths_window()
{
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = paths_window_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = PATHS_WINDOW_CLASS;
    RegisterClassW(&window_class); // fails harmlessly when the class is registered already
    // Message-only: never shown, found by later starts with FindWindowEx.
    paths_window = CreateWindowExW(0, PATHS_WINDOW_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   window_class.hInstance, nullptr);
}

HWND find_paths_window()
{
    for (int attempt = 0; attempt < WINDOW_LOOKUPS; ++attempt) {
        if (const HWND window = FindWindowExW(HWND_MESSAGE, nullptr, PATHS_WINDOW_CLASS, nullptr))
            return window;
        Sleep(LOOKUP_INTERVAL_MS);
    }
    return nullptr;
}

HWND find_main_window()
{
    for (int attempt = 0; attempt < WINDOW_LOOKUPS; ++attempt) {
        if (const HWND window = FindWindowW(nullptr, APP_WINDOW_TITLE))
            return window;
        Sleep(LOOKUP_INTERVAL_MS);
    }
    return nullptr;
}

// The files and folders on this process's command line, made absolute here: the running
// instance has a current folder of its own. Read before Qt exists, from the system's UTF-16 copy.
QStringList own_paths()
{
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return {};
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts.append(QString::fromWCharArray(arguments[i]));
    LocalFree(arguments);
    QStringList paths;
    for (const QString& path : paths_to_open(texts))
        paths.append(QFileInfo(path).absoluteFilePath());
    return paths;
}

} // namespace

bool acquire_single_instance()
{
    mutex_handle = CreateMutexW(nullptr, FALSE, MUTEX_NAME);
    if (!mutex_handle)
        return true;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        activate_existing_window();
        CloseHandle(mutex_handle);
        mutex_handle = nullptr;
        return false;
    }
    open_paths_window();
    return true;
}

bool hand_paths_to_running_instance(const QStringList& paths)
{
    const HWND window = find_paths_window();
    if (!window)
        return false;
    QByteArray data = paths_message_data(paths);
    COPYDATASTRUCT message{};
    message.dwData = PATHS_MESSAGE_KIND;
    message.cbData = static_cast<DWORD>(data.size());
    message.lpData = data.data();
    DWORD_PTR answer = FALSE;
    const LRESULT sent = SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&message),
                                             SMTO_ABORTIFHUNG | SMTO_BLOCK, PATHS_MESSAGE_TIMEOUT_MS, &answer);
    return sent != 0 && answer == TRUE;
}

QString handoff_failed_message(const QStringList& paths)
{
    QStringList shown;
    for (const QString& path : paths)
        shown.append(QDir::toNativeSeparators(path));
    return QStringLiteral("Kovalinは既に起動していますが、次のファイルを起動中のKovalinに渡せませんでした。\n\n%1\n\n"
                          "起動中のKovalinのウィンドウにドラッグ＆ドロップしてください。")
        .arg(shown.join(QLatin1Char('\n')));
}

void activate_existing_window()
{
    const QStringList paths = own_paths();
    const bool handed = paths.isEmpty() || hand_paths_to_running_instance(paths);
    // A running instance that did not take the paths may hang: its window is left alone, since
    // any call that waits for it would hang this process too, and the box has no owner.
    const HWND window = handed ? find_main_window() : nullptr;
    if (window) {
        if (IsIconic(window))
            ShowWindowAsync(window, SW_RESTORE);
        SetForegroundWindow(window);
    }
    const QString text = handed ? QStringLiteral("Kovalinは既に起動しています。") : handoff_failed_message(paths);
    MessageBoxW(window, reinterpret_cast<const wchar_t*>(text.utf16()), L"Kovalin",
                MB_OK | (handed ? MB_ICONINFORMATION : MB_ICONWARNING) | MB_SETFOREGROUND);
}

void release_single_instance()
{
    if (paths_window) {
        DestroyWindow(paths_window);
        paths_window = nullptr;
    }
    if (mutex_handle) {
        CloseHandle(mutex_handle);
        mutex_handle = nullptr;
    }
}

void receive_paths_from_other_instances(PathHandoff& handoff)
{
    paths_receiver() = &handoff;
    handoff.add(std::exchange(early_paths(), {}));
}

#else

bool acquire_single_instance()
{
    return true;
}

void activate_existing_window()
{
}

void release_single_instance()
{
}

void receive_paths_from_other_instances(PathHandoff&)
{
}

#endif
