// The Help menu and its three boxes.
#include "window/main_window.h"

#include "engine/converter.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

namespace gui {
namespace {

// Facts that differ between the Windows build and the others: the system the application is
// tested on, what it calls itself, where the bundled FFmpeg lies in the application folder, and
// the notices of the libraries that the Windows folder carries (a Linux build uses the system's).
#ifdef Q_OS_WIN
#define TESTED_SYSTEM "Windows 11"
// These macros must stay plain string literals, because the compiler joins them with the
// neighbouring literals of the texts below.
#define APPLICATION_KIND "Windows向けアプリ"
// The doubled backslash is an escape, so the box shows ffmpeg\ffmpeg.exe. The text is joined in
// before arg() runs and must therefore not contain a place marker such as %1.
#define FFMPEG_LOCATION "ffmpeg\\ffmpeg.exe"
// Brings its own line break tag, since ABOUT_TEXT places it directly after the Qt line without a
// break between them.
#define NOTICES_LINE "<br>同梱ソフトウェアのライセンス：アプリフォルダー内のTHIRD-PARTY-NOTICES.txt"
#else
#define TESTED_SYSTEM "Debian 12"
#define APPLICATION_KIND "アプリ"
#define FFMPEG_LOCATION "ffmpeg/ffmpeg"
#define NOTICES_LINE ""
#endif

// Builds the Help menu and shows its usage, FFmpeg and version boxes. The texts are fixed at
// compile time, with the platform's facts joined in from the macros above, while the FFmpeg label
// is put in for %1 when a box opens. The usage and FFmpeg boxes show plain text with newlines,
// whereas the version box shows HTML, so a text cannot move from one kind to the other without
// changing its line breaks. create_menu_bar connects each action to the method that opens its box.
const char* const USAGE_TEXT = "【1曲変換】\n"
                               "\n"
                               "1. MP3ファイルを選択します。\n"
                               "2. 必要に応じてジャケット画像を選択します。\n"
                               "3. FHDまたはSDを選択します。\n"
                               "4. 変換前プレビューで確認します。\n"
                               "5. MP4へ変換を押します。\n"
                               "\n"
                               "\n"
                               "【一括変換】\n"
                               "\n"
                               "1. 入力フォルダーを選択します。\n"
                               "2. 出力フォルダーを指定します。\n"
                               "3. FHDまたはSDを選択します。\n"
                               "4. 一括変換を開始します。\n"
                               "\n"
                               "出力フォルダーの自動作成は初期状態ではオフです。\n"
                               "チェックを入れた場合だけ、入力フォルダーと同じ階層に\n"
                               "「入力フォルダー名_MP4」を作成します。\n"
                               "\n"
                               "\n"
                               "【ジャケット画像の自動選択】\n"
                               "\n"
                               "1. MP3と同名の画像\n"
                               "2. cover / folder / album の共通画像\n"
                               "3. MP3埋め込み画像\n"
                               "4. 画像が見つからない場合は、標準画像を使用するか確認します。\n"
                               "   （一括変換で「No」を選択した場合、その曲をスキップします）\n"
                               "\n"
                               "対応画像：JPG / JPEG / PNG\n"
                               "\n"
                               "\n"
                               "【出力サイズ】\n"
                               "\n"
                               "FHD：1920×1080\n"
                               "SD：720×480\n"
                               "\n"
                               "左側にジャケット、右側にタイトル・アーティスト・アルバムを表示します。\n"
                               "\n"
                               "\n"
                               "【出力ファイル名】\n"
                               "\n"
                               "FHD：元ファイル名_FHD.mp4\n"
                               "SD ：元ファイル名_SD.mp4\n"
                               "\n"
                               "\n"
                               "【ドラッグ＆ドロップ】\n"
                               "\n"
                               "MP3ファイルやフォルダーを\n"
                               "画面へドラッグ＆ドロップして\n"
                               "読み込むこともできます。\n"
                               "\n"
                               "\n"
                               "【動作環境】\n"
                               "\n"
                               "動作確認済みOS：" TESTED_SYSTEM;

// The single %1 receives the label from ffmpeg_name. Any further percent sign followed by a digit
// would be taken for a place marker by arg().
const char* const FFMPEG_TEXT = "【FFmpegとは】\n"
                                "\n"
                                "このアプリは、MP3からMP4への変換に\n"
                                "FFmpegを使用しています。\n"
                                "\n"
                                "\n"
                                "【使用しているFFmpeg】\n"
                                "\n"
                                "%1\n"
                                "使用パス：" FFMPEG_LOCATION "\n"
                                "\n"
                                "アプリフォルダー内に同梱されたFFmpegを使用します。\n"
                                "\n"
                                "\n"
                                "【ライセンスについて】\n"
                                "\n"
                                "FFmpegは、本アプリとは別の\n"
                                "オープンソースプロジェクトです。\n"
                                "\n"
                                "FFmpegのライセンスおよび配布情報については、\n"
                                "ffmpegフォルダー内の文書をご確認ください。";

// Written as HTML, so line breaks need a br tag and a newline would show as a mere space. The
// output sizes are repeated by hand in USAGE_TEXT, and both must change together.
const char* const ABOUT_TEXT = "<b>Kovalin</b><br>Ver.1.0<br><br>"
                               "MP3をジャケット画像付きMP4へ変換する" APPLICATION_KIND "です。<br><br>"
                               "対応出力：FHD 1920×1080 / SD 720×480<br>"
                               "動画変換エンジン：%1<br>"
                               "動作確認済みOS：" TESTED_SYSTEM "<br><br>"
                               "企画・開発：Brelmoth<br>"
                               "動画変換：FFmpeg（FFmpeg project）<br>"
                               "GUI：Qt 6（The Qt Company）" NOTICES_LINE
                               "<br><br>"
                               "Copyright © 2026 Brelmoth. All rights reserved.";

// Long enough for any FFmpeg to print its version, short enough not to be noticed when it hangs.
constexpr int FFMPEG_VERSION_TIMEOUT_MS = 2000;

// The FFmpeg the boxes name: the bundled one, asked for its version each time a box opens.
QString ffmpeg_name()
{
    // Called on the GUI thread while the text is being put together, so the box appears only after
    // this returns. That is why a limit of 2000 ms, or two seconds, is passed along.
    return converter::read_ffmpeg_label(FFMPEG_VERSION_TIMEOUT_MS);
}

} // namespace

void MainWindow::create_menu_bar()
{
    // menuBar() creates the window's menu bar on the first call, and the bar owns the menu added
    // to it.
    QMenu* help_menu = menuBar()->addMenu(QStringLiteral("ヘルプ"));

    // The window is the parent and frees the action. Adding an action to a menu does not hand over
    // ownership, so without a parent it would leak.
    auto* usage_action = new QAction(QStringLiteral("使い方"), this);
    // The signal carries a checked flag that the slot does not take; Qt drops surplus signal
    // arguments, so the two still fit.
    connect(usage_action, &QAction::triggered, this, &MainWindow::show_usage_help);
    help_menu->addAction(usage_action);

    auto* ffmpeg_action = new QAction(QStringLiteral("FFmpegについて"), this);
    connect(ffmpeg_action, &QAction::triggered, this, &MainWindow::show_ffmpeg_info);
    help_menu->addAction(ffmpeg_action);

    help_menu->addSeparator();

    auto* about_action = new QAction(QStringLiteral("バージョン情報"), this);
    connect(about_action, &QAction::triggered, this, &MainWindow::show_about);
    help_menu->addAction(about_action);
}

void MainWindow::show_usage_help()
{
    // Plain text: the box would otherwise guess rich text and fold the blank lines.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Kovalin - 使い方"),
                    QString::fromUtf8(USAGE_TEXT), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    // Blocks until the user closes the box, so the box can live on the stack although the window
    // is its parent.
    box.exec();
}

void MainWindow::show_ffmpeg_info()
{
    // fromUtf8 is needed because the texts are byte strings with Japanese characters. The label is
    // inserted before the box is constructed, so a slow answer delays the opening instead of
    // leaving a half-filled box.
    QMessageBox box(QMessageBox::Information, QStringLiteral("FFmpegについて"),
                    QString::fromUtf8(FFMPEG_TEXT).arg(ffmpeg_name()), QMessageBox::Ok, this);
    // Besides keeping the blank lines, plain text shows the label literally, so unlike in
    // show_about it needs no escaping.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void MainWindow::show_about()
{
    // about() leaves the text format to Qt, which takes the text for rich text because of its
    // opening tags. The label comes from outside these texts and is escaped first, so a < in it
    // becomes &lt; and is displayed as a character instead of starting a tag.
    QMessageBox::about(this, QStringLiteral("バージョン情報"),
                       QString::fromUtf8(ABOUT_TEXT).arg(ffmpeg_name().toHtmlEscaped()));
}

} // namespace gui
