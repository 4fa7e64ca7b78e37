/*
 * Turns the process arguments into one call of a command's run function and returns its exit
 * status. run_command_line first turns away arguments that cannot be decoded, then answers
 * requests for the general help, then looks the first argument up in the table from commands().
 * The entry found fills a fresh parser with its options, and its run function gets that parser
 * only after parsing has succeeded and --help has been ruled out. Parser errors and help headings
 * are put into Japanese by matching Qt's English texts.
 */
#include "cli/command_table.h"

#include "cli/album_commands.h"
#include "cli/batch_commands.h"
#include "cli/batch_options.h"
#include "cli/console.h"
#include "cli/convert_command.h"
#include "cli/options.h"
#include "cli/song_commands.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace cli {
namespace {

const QString PROGRAM = QStringLiteral("kovalin-cli");

// Written by hand, not built from the table: a command added to commands() is listed here only
// when this text is extended as well.
const QString GENERAL_HELP = QStringLiteral(
    "使い方: kovalin-cli <コマンド> [オプション]\n"
    "\n"
    "MP3をジャケット画像付きのMP4動画に変換します（Kovalinのコマンドライン版）。\n"
    "\n"
    "コマンド:\n"
    "  convert SONG.mp3   1曲を変換します。\n"
    "  batch FOLDER       フォルダー内のMP3をまとめて変換します。\n"
    "  album FOLDER       フォルダー内のMP3を1本のアルバム動画（チャプター付き）にまとめます。\n"
    "  plan FOLDER        一括変換の計画（使う画像と出力先）を表示します。\n"
    "  preview SONG.mp3   変換後の1コマをPNGに書き出します。\n"
    "  tags SONG.mp3      MP3のタグ（タイトル・アーティスト・アルバム）を表示します。\n"
    "\n"
    "各コマンドのオプションは kovalin-cli <コマンド> --help で表示します。\n"
    "\n"
    "終了コード: 0 問題なく完了 / 1 問題あり・失敗 / 2 使い方の誤り / 130 中断（Ctrl-C）");

// One row of the table. The name is compared with the first argument, the synopsis becomes the
// positional part of the usage line, and the description heads the command's own help.
struct Command {
    QString name;
    QString synopsis;
    QString description;
    // Called without a check, so it must hold a function even for a command without options:
    // calling an empty std::function throws. It has to register each option that run reads,
    // because the parser knows no others.
    std::function<void(QCommandLineParser&)> add_options;
    std::function<int(const QCommandLineParser&)> run;
};

const std::vector<Command>& commands()
{
    // Built on the first call and kept until the process ends, so references and iterators into it
    // stay valid while a command runs.
    static const std::vector<Command> table{
        {QStringLiteral("convert"), QStringLiteral("SONG.mp3"),
         QStringLiteral(
             "1曲をMP4に変換します。画像を指定しないときは、同じ名前の画像、フォルダーの共通画像"
             "（cover / folder / album）、MP3内の埋め込み画像の順に探します。\n"
             "出力名は「{MP3名}_{FHD|SD}.mp4」です。既存のMP4は変換が成功したときだけ置き換わります。"),
         [](QCommandLineParser& p) {
             p.addOption({QStringLiteral("cover"), QStringLiteral("ジャケット画像（.jpg / .jpeg / .png）。"),
                          QStringLiteral("PICTURE")});
             p.addOption(
                 {QStringLiteral("out"),
                  QStringLiteral("保存先フォルダー（なければ作成します）、または .mp4 で終わるMP4のファイル名"
                                 "（既定：MP3と同じフォルダー）。"),
                  QStringLiteral("FOLDER_OR_FILE.mp4")});
             p.addOption(profile_option());
             p.addOption({QStringLiteral("standard-cover"),
                          QStringLiteral("画像が見つからないとき、ファイル名を描いた標準画像を使います。")});
         },
         run_convert},
        {QStringLiteral("batch"), QStringLiteral("INPUT_FOLDER"),
         QStringLiteral("フォルダー直下のMP3をすべて変換します。進み具合（何曲目か、経過時間、音声の長さから"
                        "見た残り時間）を表示し、"
                        "終わるとGUI版と同じ結果と変換ログを残します。"),
         [](QCommandLineParser& p) {
             p.addOption(
                 {QStringLiteral("out"), QStringLiteral("出力フォルダー。"), QStringLiteral("FOLDER")});
             p.addOption(
                 {QStringLiteral("auto-out"),
                  QStringLiteral("入力フォルダーと同じ階層の「入力フォルダー名_MP4」に出力します。")});
             p.addOption(profile_option());
             p.addOption(
                 {QStringLiteral("standard-covers"),
                  QStringLiteral("画像のないMP3には標準画像を使います（指定しないときはスキップします）。")});
             p.addOption({QStringLiteral("skip-existing"),
                          QStringLiteral("出力先に同じ名前のMP4があるMP3は変換しません（既定：上書き）。"
                                         "別の変換が作成中のMP4もスキップします。")});
             p.addOption(jobs_option());
             p.addOption(shard_option());
         },
         run_batch},
        {QStringLiteral("album"), QStringLiteral("INPUT_FOLDER"),
         QStringLiteral(
             "フォルダー直下のMP3をすべてつなげて、1本のMP4（アルバム動画）にします。曲の間に無音は入りません"
             "。\n"
             "曲順はディスク番号（TPOS）、トラック番号（TRCK）の順で、トラック番号のない曲はその後に"
             "ファイル名順（「2」は「10」より前）で並びます。右側の曲情報は曲ごとに切り替わり、"
             "曲ごとのチャプターが付きます。MP4の横に、動画の説明欄に貼れるトラックリスト"
             "「{MP4名}_tracklist.txt」を保存します。\n"
             "ジャケット画像は --cover、フォルダーの共通画像（cover / folder / album）、"
             "曲順で最初の埋め込み画像の順に探します。\n"
             "出力名の既定は入力フォルダーと同じ階層の「{フォルダー名}_album_{FHD|SD}.mp4」です。"
             "1,000曲まで、合わせて12時間までです。"),
         [](QCommandLineParser& p) {
             p.addOption({QStringLiteral("cover"), QStringLiteral("ジャケット画像（.jpg / .jpeg / .png）。"),
                          QStringLiteral("PICTURE")});
             p.addOption({QStringLiteral("out"),
                          QStringLiteral("保存先フォルダー（なければ作成します）、または .mp4 で終わるMP4の"
                                         "ファイル名（既定：入力フォルダーと同じ階層）。"),
                          QStringLiteral("FOLDER_OR_FILE.mp4")});
             p.addOption(profile_option());
             p.addOption({QStringLiteral("standard-cover"),
                          QStringLiteral("画像が見つからないとき、アルバム名を描いた標準画像を使います。")});
         },
         run_album},
        {QStringLiteral("plan"), QStringLiteral("INPUT_FOLDER"),
         QStringLiteral("一括変換の計画をタブ区切りで表示します：MP3、画像の種類（個別 / 共通 / "
                        "埋め込み）、画像、出力MP4。"
                        "画像のないMP3は種類「なし」で最後に並びます。\n"
                        "--album を付けると、アルバム動画の計画（ジャケット画像、出力MP4、トラックリスト、"
                        "曲ごとの開始時刻・MP3・タイトル、合計の長さ）を表示します。"
                        "開始時刻を求めるため、すべての曲を読み込みます。"),
         [](QCommandLineParser& p) {
             p.addOption({QStringLiteral("out"),
                          QStringLiteral("出力フォルダー（既定：入力フォルダー名_MP4）。"
                                         "--album では album コマンドの --out と同じです。"),
                          QStringLiteral("FOLDER")});
             p.addOption({QStringLiteral("auto-out"),
                          QStringLiteral("入力フォルダー名_MP4 を出力フォルダーにします（既定）。")});
             p.addOption(profile_option());
             // Takes the same K/N as batch, so the songs of one shard can be listed before that
             // shard is converted.
             p.addOption(shard_option());
             p.addOption({QStringLiteral("album"), QStringLiteral("アルバム動画の計画を表示します。")});
             p.addOption({QStringLiteral("cover"), QStringLiteral("--album：ジャケット画像。"),
                          QStringLiteral("PICTURE")});
             p.addOption({QStringLiteral("standard-cover"),
                          QStringLiteral("--album：画像がないとき標準画像を使います。")});
         },
         [](const QCommandLineParser& p) {
             // Options are registered before anything is parsed, so both kinds of plan share one
             // set. Which plan runs is known only here, once --album can be read.
             return p.isSet(QStringLiteral("album")) ? run_album_plan(p) : run_plan(p);
         }},
        {QStringLiteral("preview"), QStringLiteral("SONG.mp3"),
         QStringLiteral("変換後の動画の1コマ（ジャケット画像と情報パネル）をPNGに書き出します。"),
         [](QCommandLineParser& p) {
             p.addOption(
                 {QStringLiteral("cover"), QStringLiteral("ジャケット画像。"), QStringLiteral("PICTURE")});
             p.addOption(profile_option());
             p.addOption(
                 {QStringLiteral("standard-cover"), QStringLiteral("画像がないとき標準画像を使います。")});
             p.addOption({{QStringLiteral("o"), QStringLiteral("output")},
                          QStringLiteral("書き出すPNG。"),
                          QStringLiteral("STILL.png")});
         },
         run_preview},
        {QStringLiteral("tags"), QStringLiteral("SONG.mp3"),
         QStringLiteral("タイトル・アーティスト・アルバム（なければ既定値）と曲の長さを表示します。"),
         [](QCommandLineParser&) {}, run_tags},
    };
    return table;
}

// An option name as the user typed it: one letter after one dash, longer names after two.
QString option_as_typed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The parser's own error texts are English; the tool says the same in Japanese.
QString parse_error_message(const QCommandLineParser& parser, const QString& command_name)
{
    // These patterns depend on Qt's exact English wording. A text that fits neither ends in the
    // general message of the last branch, so a changed wording costs detail but still gives an
    // error.
    static const QRegularExpression missing_value(QStringLiteral("^Missing value after '(.*)'\\.$"));
    static const QRegularExpression unexpected_value(QStringLiteral("^Unexpected value after '(.*)'\\.$"));

    QString message;
    const QStringList unknown = parser.unknownOptionNames();
    // Unknown names are handled first and all together. They come without their dashes, so unknown
    // "x" and "colour" are shown as "-x --colour".
    if (!unknown.isEmpty()) {
        QStringList typed;
        for (const QString& name : unknown)
            typed.append(option_as_typed(name));
        message = QStringLiteral("不明なオプションです：%1").arg(typed.join(QStringLiteral(" ")));
    } else if (const auto match = missing_value.match(parser.errorText()); match.hasMatch()) {
        message = QStringLiteral("オプション %1 には値が必要です。").arg(match.captured(1));
    } else if (const auto match = unexpected_value.match(parser.errorText()); match.hasMatch()) {
        message = QStringLiteral("オプション %1 は値を取りません。").arg(match.captured(1));
    } else {
        message = QStringLiteral("コマンドラインを解釈できませんでした。");
    }
    return message +
           QStringLiteral("\n\nオプションの一覧は kovalin-cli %1 --help で表示します。").arg(command_name);
}

// The parser's help with its English headings in Japanese and the command as its name.
QString help_text(const QCommandLineParser& parser, const QString& program_and_command)
{
    QString help = parser.helpText().trimmed();
    // Qt names the program by its full path; the help names the command.
    help.replace(QCoreApplication::arguments().constFirst(), program_and_command);
    // MultilineOption lets ^ and $ match at each line, so headings are found in the middle of the
    // text. The capture carries the command name, put in by the step above, over into the Japanese
    // line. A heading that does not match stays as Qt wrote it.
    help.replace(
        QRegularExpression(QStringLiteral("^Usage: (.*) \\[options\\]"), QRegularExpression::MultilineOption),
        QStringLiteral("使い方: \\1 [オプション]"));
    help.replace(QRegularExpression(QStringLiteral("^Options:$"), QRegularExpression::MultilineOption),
                 QStringLiteral("オプション:"));
    help.replace(QRegularExpression(QStringLiteral("^Arguments:$"), QRegularExpression::MultilineOption),
                 QStringLiteral("引数:"));
    return help;
}

// The first argument that is not valid UTF-8, as Qt decoded it (unreadable bytes as U+FFFD).
// Such a name no longer names its file once decoded, so nothing could find it.
std::optional<QString> unreadable_argument(const QByteArrayList& raw_arguments)
{
    for (qsizetype i = 1; i < raw_arguments.size(); ++i) {
        // A decoder keeps its state, a seen error included, so each argument gets a new one.
        QStringDecoder decoder(QStringDecoder::Utf8);
        // decode() is lazy: the conversion to QString does the work. With auto here, hasError()
        // would be asked before any byte had been decoded.
        const QString decoded = decoder.decode(raw_arguments.at(i));
        if (decoder.hasError())
            return decoded;
    }
    return std::nullopt;
}
} // namespace

int run_command_line(const QStringList& arguments, const QByteArrayList& raw_arguments)
{
    // The raw bytes are needed for this: in the decoded list, a byte replaced by U+FFFD looks the
    // same as a U+FFFD that was really typed.
    if (const std::optional<QString> name = unreadable_argument(raw_arguments)) {
        print_err(QStringLiteral("名前を読み取れないファイルまたはフォルダーが指定されました：%1\n"
                                 "ファイル名にUTF-8として読めない文字があります。"
                                 "ファイル名を変更してからやり直してください。")
                      .arg(*name));
        return EXIT_PROBLEMS;
    }

    const QString first = arguments.size() > 1 ? arguments.at(1) : QString();
    if (first.isEmpty() || first == QLatin1String("-h") || first == QLatin1String("--help") ||
        first == QLatin1String("help")) {
        print_out(GENERAL_HELP);
        // Both cases print the same help, but only a request for it counts as success; a missing
        // or empty command is a usage error.
        return first.isEmpty() ? EXIT_USAGE : EXIT_DONE;
    }

    const auto& table = commands();
    const auto command =
        std::find_if(table.begin(), table.end(), [&](const Command& c) { return c.name == first; });
    if (command == table.end()) {
        print_err(QStringLiteral("不明なコマンドです：%1\n\n").arg(first) + GENERAL_HELP);
        return EXIT_USAGE;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(command->description);
    const QCommandLineOption help_option({QStringLiteral("h"), QStringLiteral("help")},
                                         QStringLiteral("このヘルプを表示します。"));
    parser.addOption(help_option);
    // The synopsis only feeds the usage line. The parser does not enforce the number of positional
    // arguments, so that check is left to the run function.
    parser.addPositionalArgument(command->synopsis, QString());
    command->add_options(parser);

    QStringList command_arguments = arguments;
    command_arguments.removeAt(1); // the parser sees "kovalin-cli [options] ARGS"
    // For example, {"kovalin-cli", "batch", "songs", "--auto-out"} becomes {"kovalin-cli batch",
    // "songs", "--auto-out"}. The parser skips element 0, and the help text below uses it as the
    // program's name. Both elements exist, because a non-empty first argument was found above.
    command_arguments[0] = PROGRAM + QLatin1Char(' ') + command->name;
    // parse(), unlike process(), neither prints nor exits, so errors and help are dealt with here.
    // Errors come first: "batch --help --nope" reports the unknown option and ends with
    // EXIT_USAGE.
    if (!parser.parse(command_arguments)) {
        print_err(parse_error_message(parser, command->name));
        return EXIT_USAGE;
    }
    if (parser.isSet(help_option)) {
        print_out(help_text(parser, command_arguments.constFirst()));
        return EXIT_DONE;
    }
    return command->run(parser);
}

} // namespace cli
