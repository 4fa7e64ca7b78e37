#include "cli/console.h"

#include <cstdio>
#include <unistd.h>

namespace cli {
namespace {

bool status_open = false;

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

} // namespace

void print_out(const QString& text)
{
    end_status();
    write(stdout, text + QLatin1Char('\n'));
}

void print_err(const QString& text)
{
    end_status();
    write(stderr, text + QLatin1Char('\n'));
}

void print_status(const QString& text)
{
    if (stderr_is_terminal()) {
        write(stderr, QStringLiteral("\r\x1b[K") + text);
        status_open = true;
    } else {
        write(stderr, text + QLatin1Char('\n'));
    }
}

void end_status()
{
    if (status_open) {
        write(stderr, QStringLiteral("\n"));
        status_open = false;
    }
}

} // namespace cli
