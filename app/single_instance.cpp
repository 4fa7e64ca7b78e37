#include "app/single_instance.h"

#ifdef Q_OS_WIN
#include "app/launch.h"
#include "window/main_window.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <windows.h>

#include <shellapi.h>

namespace {

constexpr wchar_t MUTEX_NAME[] = L"Local\\Kovalin_Ver1_0";
constexpr wchar_t APP_WINDOW_TITLE[] = L"Kovalin  Ver.1.0";

// A running instance that does not answer within this time does not get the paths.
constexpr UINT PATHS_MESSAGE_TIMEOUT_MS = 5000;

HANDLE mutex_handle = nullptr;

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

void pass_paths(HWND window, const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QByteArray data = paths_message_data(paths);
    COPYDATASTRUCT message{};
    message.dwData = PATHS_MESSAGE_KIND;
    message.cbData = static_cast<DWORD>(data.size());
    message.lpData = data.data();
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&message),
                        SMTO_ABORTIFHUNG | SMTO_BLOCK, PATHS_MESSAGE_TIMEOUT_MS, &answer);
}

QStringList paths_from_message(const COPYDATASTRUCT& message)
{
    if (message.dwData != PATHS_MESSAGE_KIND || !message.lpData || message.cbData % sizeof(char16_t) != 0)
        return {};
    const QString text(reinterpret_cast<const QChar*>(message.lpData),
                       static_cast<qsizetype>(message.cbData / sizeof(char16_t)));
    return text.split(QChar(u'\0'), Qt::SkipEmptyParts);
}

// Sees the paths a second instance sends to the main window. The drop runs after the message
// has been answered, so that the sender never waits for the boxes a drop may show.
class PathsFromOtherInstances : public QObject, public QAbstractNativeEventFilter {
public:
    explicit PathsFromOtherInstances(gui::MainWindow& window) : QObject(&window), window_(&window)
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override
    {
        if (event_type != "windows_generic_MSG" || !window_)
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_COPYDATA || !msg->lParam || !window_->internalWinId() ||
            msg->hwnd != reinterpret_cast<HWND>(window_->internalWinId()))
            return false;
        const QStringList paths = paths_from_message(*reinterpret_cast<const COPYDATASTRUCT*>(msg->lParam));
        if (paths.isEmpty())
            return false;
        QTimer::singleShot(0, window_, [window = window_, paths] {
            if (window)
                window->apply_dropped_paths(paths);
        });
        if (result)
            *result = TRUE;
        return true;
    }

private:
    QPointer<gui::MainWindow> window_;
};

} // namespace

QByteArray paths_message_data(const QStringList& paths)
{
    // Windows paths cannot hold a NUL, so it separates them.
    const QString text = paths.join(QChar(u'\0'));
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
}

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
    return true;
}

void activate_existing_window()
{
    HWND window = nullptr;
    for (int attempt = 0; attempt < 30; ++attempt) {
        window = FindWindowW(nullptr, APP_WINDOW_TITLE);
        if (window)
            break;
        Sleep(100);
    }
    if (window) {
        pass_paths(window, own_paths());
        ShowWindow(window, SW_RESTORE);
        SetForegroundWindow(window);
    }
    MessageBoxW(window, L"Kovalinは既に起動しています。", L"Kovalin",
                MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND);
}

void release_single_instance()
{
    if (mutex_handle) {
        CloseHandle(mutex_handle);
        mutex_handle = nullptr;
    }
}

void accept_paths_from_other_instances(gui::MainWindow& window)
{
    new PathsFromOtherInstances(window);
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

void accept_paths_from_other_instances(gui::MainWindow&)
{
}

#endif
