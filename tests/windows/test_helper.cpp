// What the Windows tests need another program for, under Wine. One command per run:
//   hold FILE MILLISECONDS     opens the file as a virus scanner or the search indexer does for a
//                              moment (reading, sharing neither writing nor removal), writes
//                              "held" on standard output, and lets go after the time
//   end-session IMAGE          ends the session for the processes of that executable name, as
//                              Windows does at logoff: WM_QUERYENDSESSION to each of their
//                              top-level windows, WM_ENDSESSION when all agreed, then ends the
//                              processes still there; writes what they answered
//   box-text TITLE [ok]        waits up to 30 s for a message box with that title, writes its
//                              texts, one a line, and with "ok" clicks its OK button
//   run-in-console PROGRAM ... runs the program in this console and waits for it, with the
//                              console's terminal escapes turned off before; writes whether
//                              they are still off afterwards ("escapes off" / "escapes on")
// Texts are written in UTF-8. A plain Win32 program, linked statically: it needs no DLL.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text)
{
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                        nullptr);
    return bytes;
}

void say(const std::wstring& line)
{
    const std::string bytes = utf8(line) + "\n";
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

int hold(const wchar_t* file, const wchar_t* milliseconds)
{
    const HANDLE handle =
        CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        say(L"cannot open");
        return 1;
    }
    say(L"held");
    Sleep(static_cast<DWORD>(std::wcstoul(milliseconds, nullptr, 10)));
    CloseHandle(handle);
    return 0;
}

std::wstring image_name(DWORD process_id)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (!process)
        return {};
    wchar_t path[MAX_PATH * 4];
    DWORD size = MAX_PATH * 4;
    std::wstring name;
    if (QueryFullProcessImageNameW(process, 0, path, &size)) {
        name.assign(path, size);
        name = name.substr(name.find_last_of(L"\\/") + 1);
    }
    CloseHandle(process);
    return name;
}

struct Found {
    std::wstring image;
    std::vector<HWND> windows;
    std::vector<DWORD> processes;
};

BOOL CALLBACK collect_window(HWND window, LPARAM found_address)
{
    auto* found = reinterpret_cast<Found*>(found_address);
    DWORD process_id = 0;
    GetWindowThreadProcessId(window, &process_id);
    if (_wcsicmp(image_name(process_id).c_str(), found->image.c_str()) != 0)
        return TRUE;
    found->windows.push_back(window);
    bool known = false;
    for (const DWORD id : found->processes)
        known = known || id == process_id;
    if (!known)
        found->processes.push_back(process_id);
    return TRUE;
}

int end_session(const wchar_t* image)
{
    Found found;
    found.image = image;
    EnumWindows(collect_window, reinterpret_cast<LPARAM>(&found));
    if (found.windows.empty()) {
        say(L"no window");
        return 1;
    }
    bool all_agreed = true;
    for (const HWND window : found.windows) {
        DWORD_PTR answer = 0;
        const LRESULT sent = SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF,
                                                 SMTO_ABORTIFHUNG, 20000, &answer);
        all_agreed = all_agreed && sent && answer;
    }
    say(all_agreed ? L"agreed" : L"refused");
    for (const HWND window : found.windows) {
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(window, WM_ENDSESSION, all_agreed, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 20000, &answer);
    }
    if (!all_agreed)
        return 1;
    // What the system does once the windows have answered.
    for (const DWORD id : found.processes) {
        if (const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 10000);
            CloseHandle(process);
        }
    }
    say(L"ended");
    return 0;
}

BOOL CALLBACK say_text(HWND child, LPARAM)
{
    wchar_t class_name[64] = {};
    GetClassNameW(child, class_name, 64);
    if (_wcsicmp(class_name, L"Static") != 0)
        return TRUE;
    const int length = GetWindowTextLengthW(child);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    GetWindowTextW(child, text.data(), length + 1);
    text.resize(static_cast<size_t>(length));
    if (!text.empty())
        say(text);
    return TRUE;
}

int box_text(const wchar_t* title, bool press_ok)
{
    HWND box = nullptr;
    for (int attempt = 0; attempt < 300 && !box; ++attempt) {
        box = FindWindowW(L"#32770", title);
        if (!box)
            Sleep(100);
    }
    if (!box) {
        say(L"no box");
        return 1;
    }
    Sleep(300); // until it is drawn and its texts are set
    EnumChildWindows(box, say_text, 0);
    if (press_ok) {
        if (const HWND ok = GetDlgItem(box, IDOK))
            SendMessageW(ok, BM_CLICK, 0, 0);
        else
            PostMessageW(box, WM_COMMAND, IDOK, 0);
    }
    return 0;
}

int run_in_console(int count, wchar_t** arguments)
{
    const HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (!GetConsoleMode(console, &mode)) {
        say(L"no console");
        return 1;
    }
    SetConsoleMode(console, mode & ~ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    std::wstring command;
    for (int i = 0; i < count; ++i)
        command += (i ? L" \"" : L"\"") + std::wstring(arguments[i]) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        say(L"cannot start");
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    GetConsoleMode(console, &mode);
    say((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) ? L"escapes on" : L"escapes off");
    return static_cast<int>(status);
}

} // namespace

int main()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments || count < 3) {
        say(L"usage: windows_test_helper hold|end-session|box-text|run-in-console ...");
        return 2;
    }
    const std::wstring command = arguments[1];
    if (command == L"hold" && count == 4)
        return hold(arguments[2], arguments[3]);
    if (command == L"end-session" && count == 3)
        return end_session(arguments[2]);
    if (command == L"box-text" && (count == 3 || (count == 4 && std::wstring(arguments[3]) == L"ok")))
        return box_text(arguments[2], count == 4);
    if (command == L"run-in-console")
        return run_in_console(count - 2, arguments + 2);
    say(L"unknown command");
    return 2;
}
