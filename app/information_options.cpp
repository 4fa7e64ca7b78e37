#include "app/information_options.h"

#include "jobs/display_path.h"
#include "jobs/log_location.h"

#include <QFile>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const QString VERSION_TEXT = QStringLiteral("Kovalin Ver.1.0");

const QString USAGE_TEXT =
    QStringLiteral("使い方: kovalin [ファイルまたはフォルダー ...]\n"
                   "\n"
                   "MP3をジャケット画像付きのMP4動画に変換するKovalinのウィンドウを開きます。\n"
                   "指定したMP3・画像・フォルダーは、ウィンドウにドロップしたときと同じように読み込みます。\n"
                   "\n"
                   "オプション:\n"
                   "  -h, --help     この使い方を表示します。\n"
                   "  -v, --version  バージョンを表示します。\n"
                   "\n"
                   "ウィンドウなしで変換するには kovalin-cli を使います（kovalin-cli --help）。\n"
                   "変換ログの保存先：%1");

} // namespace

std::optional<QString> information_text(const QStringList& arguments)
{
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return USAGE_TEXT.arg(gui::windows_display_path(gui::log_folder_location()));
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v"))
            return VERSION_TEXT;
    }
    return std::nullopt;
}

namespace {

void write_to_standard_output(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

#ifdef Q_OS_WIN

// Kovalin.exe is a window program, which Windows starts without a console: the text goes where its
// standard output was sent (a file, a pipe), else to the console of the program that started it
// (a Command Prompt), in UTF-16 so that the Japanese reads right in any code page.
void print_information(const QString& text)
{
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const DWORD type = output && output != INVALID_HANDLE_VALUE ? GetFileType(output) : FILE_TYPE_UNKNOWN;
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) {
        write_to_standard_output(text);
        return;
    }
    DWORD mode = 0;
    DWORD written = 0;
    if (type == FILE_TYPE_CHAR && GetConsoleMode(output, &mode)) {
        WriteConsoleW(output, text.utf16(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return; // started from no console: there is nobody to read it
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE) {
        // The Command Prompt does not wait for a window program and has shown its prompt again:
        // the text starts on a line of its own.
        const QString shown = QLatin1Char('\n') + text;
        WriteConsoleW(console, shown.utf16(), static_cast<DWORD>(shown.size()), &written, nullptr);
        CloseHandle(console);
    }
    FreeConsole();
}

#else

void print_information(const QString& text)
{
    write_to_standard_output(text);
}

#endif

} // namespace

std::optional<int> answer_information_options(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    const std::optional<QString> text = information_text(arguments);
    if (!text)
        return std::nullopt;
    print_information(*text + QLatin1Char('\n'));
    return 0;
}
