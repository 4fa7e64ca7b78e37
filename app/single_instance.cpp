#include "app/single_instance.h"

#ifdef Q_OS_WIN
#include <windows.h>

namespace {

constexpr wchar_t MUTEX_NAME[] = L"Local\\Kovalin_Ver1_0";
constexpr wchar_t APP_WINDOW_TITLE[] = L"Kovalin  Ver.1.0";
constexpr DWORD ERROR_ALREADY_EXISTS_VALUE = 183;
constexpr int SW_RESTORE_VALUE = 9;
constexpr UINT MB_OK_VALUE = 0;
constexpr UINT MB_ICONINFORMATION_VALUE = 0x40;
constexpr UINT MB_SETFOREGROUND_VALUE = 0x10000;

HANDLE mutex_handle = nullptr;

} // namespace

bool acquire_single_instance()
{
    mutex_handle = CreateMutexW(nullptr, FALSE, MUTEX_NAME);
    if (!mutex_handle)
        return true;
    if (GetLastError() == ERROR_ALREADY_EXISTS_VALUE) {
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
        ShowWindow(window, SW_RESTORE_VALUE);
        SetForegroundWindow(window);
    }
    MessageBoxW(window, L"Kovalinは既に起動しています。", L"Kovalin",
                MB_OK_VALUE | MB_ICONINFORMATION_VALUE | MB_SETFOREGROUND_VALUE);
}

void release_single_instance()
{
    if (mutex_handle) {
        CloseHandle(mutex_handle);
        mutex_handle = nullptr;
    }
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

#endif
