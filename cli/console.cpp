#include "cli/console.h"

#include <QtGlobal>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace cli {
namespace {

bool status_open = false;

bool is_control(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f); // C0, DEL and C1
}

// Control characters as "\xNN"; line feeds and tabs stay when the text's layout is kept.
QString escape_controls(const QString& text, bool keep_layout)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        if (is_control(code) && !(keep_layout && (code == u'\n' || code == u'\t')))
            escaped += QStringLiteral("\\x%1").arg(static_cast<int>(code), 2, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

#ifdef Q_OS_WIN

// The console behind a stream, or null when the stream goes to a file or a pipe.
HANDLE console_of(FILE* stream)
{
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    return handle && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// A console gets the text as UTF-16: bytes would be read in its code page (932 on a Japanese
// system), whatever they are. Files and pipes get UTF-8, as everywhere.
void write(FILE* stream, const QString& text)
{
    if (const HANDLE console = console_of(stream)) {
        std::fflush(stream);
        DWORD written = 0;
        WriteConsoleW(console, text.utf16(), static_cast<DWORD>(text.size()), &written, nullptr);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// The console's mode before we asked for terminal escapes, to be given back at the end: the
// console belongs to the shell that started us.
struct SavedConsoleMode {
    HANDLE console = nullptr;
    DWORD mode = 0;
};
SavedConsoleMode saved_console_mode;

// The status line is rewritten in place with a terminal escape, which a Windows console obeys
// once asked to.
bool stderr_is_terminal()
{
    static const bool terminal = [] {
        const HANDLE console = console_of(stderr);
        DWORD mode = 0;
        if (!console || !GetConsoleMode(console, &mode))
            return false;
        if (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)
            return true;
        if (!SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING))
            return false;
        saved_console_mode = {console, mode};
        return true;
    }();
    return terminal;
}

#else

void write(FILE* stream, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

bool stderr_is_terminal()
{
    static const bool terminal = isatty(STDERR_FILENO) == 1;
    return terminal;
}

#endif

void drop_library_message(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // A fatal message ends the program (Qt aborts after this); it at least says why.
    if (type == QtFatalMsg)
        write(stderr, escape_controls(message, true) + QLatin1Char('\n'));
}

} // namespace

void silence_library_messages()
{
    qInstallMessageHandler(drop_library_message);
}

void print_out(const QString& text)
{
    end_status();
    write(stdout, escape_controls(text, true) + QLatin1Char('\n'));
}

void print_err(const QString& text)
{
    end_status();
    write(stderr, escape_controls(text, true) + QLatin1Char('\n'));
}

QString field(const QString& value)
{
    return escape_controls(value, false);
}

void print_status(const QString& text)
{
    const QString line = escape_controls(text, false);
    if (stderr_is_terminal()) {
        write(stderr, QStringLiteral("\r\x1b[K") + line);
        status_open = true;
    } else {
        write(stderr, line + QLatin1Char('\n'));
    }
}

void end_status()
{
    if (status_open) {
        write(stderr, QStringLiteral("\n"));
        status_open = false;
    }
}

void restore_console()
{
#ifdef Q_OS_WIN
    if (saved_console_mode.console) {
        SetConsoleMode(saved_console_mode.console, saved_console_mode.mode);
        saved_console_mode = {};
    }
#endif
}

} // namespace cli
