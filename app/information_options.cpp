#include "app/information_options.h"

#include "jobs/log_location.h"

#include <QFile>

#include <cstdio>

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
            return USAGE_TEXT.arg(gui::log_folder_location());
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v"))
            return VERSION_TEXT;
    }
    return std::nullopt;
}

std::optional<int> answer_information_options(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    const std::optional<QString> text = information_text(arguments);
    if (!text)
        return std::nullopt;
    const QByteArray bytes = (*text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
    return 0;
}
