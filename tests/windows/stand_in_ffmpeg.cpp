// A stand-in for FFmpeg for the Windows tests, where no shell script can stand in. It does what
// the behaviour file beside it says ("ffmpeg.exe" reads "ffmpeg.txt"), one step per line:
//   write tiny-mp4 | write TEXT   writes the smallest complete MP4, or the text, to the output
//                                 (the last argument)
//   stderr TEXT | stdout TEXT     writes the text and a line end to standard error or output
//   sleep MILLISECONDS
//   exit CODE
//   when WORD STEP                the step, only when an argument contains the word
// Without an exit step it ends with 0 after the last line.
#include "support/fixtures.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// Runs one step; returns the exit code when the step ends the program.
std::optional<int> run_step(const QString& step, const QStringList& arguments)
{
    const QString command = step.section(QLatin1Char(' '), 0, 0);
    const QString rest = step.section(QLatin1Char(' '), 1);
    if (command == QLatin1String("when")) {
        const QString word = rest.section(QLatin1Char(' '), 0, 0);
        const bool found = std::any_of(arguments.begin(), arguments.end(),
                                       [&](const QString& argument) { return argument.contains(word); });
        return found ? run_step(rest.section(QLatin1Char(' '), 1), arguments) : std::nullopt;
    }
    if (command == QLatin1String("write")) {
        const QByteArray bytes =
            rest == QLatin1String("tiny-mp4") ? testing_support::tiny_mp4() : rest.toUtf8();
        if (arguments.isEmpty() || !testing_support::write_bytes(arguments.last(), bytes))
            return 1;
    } else if (command == QLatin1String("stderr") || command == QLatin1String("stdout")) {
        const QByteArray bytes = rest.toUtf8() + '\n';
        FILE* stream = command == QLatin1String("stderr") ? stderr : stdout;
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
        std::fflush(stream);
    } else if (command == QLatin1String("sleep")) {
        QThread::msleep(rest.toULong());
    } else if (command == QLatin1String("exit")) {
        return rest.toInt();
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const QFileInfo program(QCoreApplication::applicationFilePath());
    QFile behaviour(program.dir().filePath(program.completeBaseName() + QStringLiteral(".txt")));
    if (!behaviour.open(QIODevice::ReadOnly))
        return 2;
    for (const QString& line : QString::fromUtf8(behaviour.readAll()).split(QLatin1Char('\n'))) {
        if (const std::optional<int> code = run_step(line.trimmed(), arguments))
            return *code;
    }
    return 0;
}
