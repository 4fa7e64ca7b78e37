/*
 * Checks the help menu and the message boxes that its entries open. trigger() sets off a menu
 * entry, copies what the box shows into a ShownBox and closes the box with its first button.
 * FakeFfmpeg puts a small program with a chosen version line in place of the bundled FFmpeg, so
 * that the texts can be compared exactly; one test uses the real program instead. The tests pick
 * entries by index: 0 is the usage, 1 the FFmpeg box and 3 the version box, with a separator at 2.
 */
#include "engine/app_paths.h"
#include "support/fixtures.h"
#include "window/main_window.h"
#include "window_test_support.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QThread>
#include <QtTest>

using gui::MainWindow;
using window_testing::ModalAnswerer;

namespace {

// Gives null unless the menu bar holds exactly one menu, so a second menu in the bar would break
// all tests that use this.
QMenu* help_menu(MainWindow& window)
{
    const QList<QAction*> menus = window.menuBar()->actions();
    return menus.size() == 1 ? menus.first()->menu() : nullptr;
}

// Holds copies, because the box may be gone by the time the test looks. The parent is meant only
// for comparison with the window.
struct ShownBox {
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QWidget* parent = nullptr;
    bool modal = false;
    int buttons = 0;
};

// Triggers the menu entry and records the box it opens.
ShownBox trigger(QAction* action)
{
    ShownBox shown;
    ModalAnswerer answerer;
    // Runs while the box is open. A failing QVERIFY leaves only this function, so a widget that is
    // not a message box leaves the record at its default values.
    answerer.add([&shown](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        QVERIFY(box);
        shown = {box->windowTitle(),  box->text(),    box->textFormat(),
                 box->parentWidget(), box->isModal(), static_cast<int>(box->buttons().size())};
        // The values are read before this click, since it closes the box.
        box->buttons().first()->click();
    });
    action->trigger();
    // The record is complete only after the box was answered, so it must not be returned earlier.
    answerer.wait_until_answered();
    return shown;
}

// Points the bundled FFmpeg at a stand-in that prints the given version line (none: it fails),
// for as long as the object lives. A shell script on Linux; the stand-in program on Windows.
class FakeFfmpeg {
public:
    explicit FakeFfmpeg(const QByteArray& version_line)
    {
#ifdef Q_OS_WIN
        const QByteArray steps = version_line.isEmpty() ? QByteArray("exit 1\n") : "stdout " + version_line + "\n";
        converter::set_ffmpeg_executable_for_testing(
            testing_support::write_stand_in_ffmpeg(folder_.file(QStringLiteral("ffmpeg.exe")), steps));
#else
        // The line is placed between single quotes, so the shell leaves signs such as < and >
        // alone. The line itself must not contain a single quote.
        const QByteArray body = version_line.isEmpty() ? QByteArray("exit 1\n") : "echo '" + version_line + "'\n";
        const QString script = folder_.file(QStringLiteral("ffmpeg"));
        testing_support::write_bytes(script, "#!/bin/sh\n" + body);
        // Without the right to execute, the script could not be started and each case would look
        // like a failing FFmpeg.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        converter::set_ffmpeg_executable_for_testing(script);
#endif
    }
    // The setting is taken back first; folder_ is destroyed after this body, so the path is no
    // longer in use when the script is deleted.
    ~FakeFfmpeg() { converter::set_ffmpeg_executable_for_testing({}); }

private:
    testing_support::TempFolder folder_;
};

const QByteArray PRINTS_A_VERSION = "ffmpeg version 9.9-test Copyright (c) the FFmpeg developers";
const QByteArray FAILS;

// What the texts say of the platform.
#ifdef Q_OS_WIN
const QString TESTED_SYSTEM = QStringLiteral("Windows 11");
const QString DESCRIPTION = QStringLiteral("MP3をジャケット画像付きMP4へ変換するWindows向けアプリです。");
const QString FFMPEG_LOCATION = QStringLiteral("ffmpeg\\ffmpeg.exe");
#else
const QString TESTED_SYSTEM = QStringLiteral("Debian 12");
const QString DESCRIPTION = QStringLiteral("MP3をジャケット画像付きMP4へ変換するアプリです。");
const QString FFMPEG_LOCATION = QStringLiteral("ffmpeg/ffmpeg");
#endif

} // namespace

class HelpMenuTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { window_testing::isolate_test_environment(); }

    void menu_lists_its_entries_in_order()
    {
        MainWindow window;
        QMenu* menu = help_menu(window);
        QVERIFY(menu);
        QCOMPARE(menu->title(), QStringLiteral("ヘルプ"));
        const QList<QAction*> entries = menu->actions();
        // Four with the separator, which counts as an action of the menu.
        QCOMPARE(entries.size(), 4);
        QCOMPARE(entries[0]->text(), QStringLiteral("使い方"));
        QCOMPARE(entries[1]->text(), QStringLiteral("FFmpegについて"));
        QVERIFY(entries[2]->isSeparator());
        QCOMPARE(entries[3]->text(), QStringLiteral("バージョン情報"));
        // The separator is compared with its own parent and so passes in any case. The real
        // entries must belong to the window.
        for (QAction* entry : entries)
            QCOMPARE(entry->parent(), entry->isSeparator() ? entry->parent() : &window);
    }

    void usage_box_keeps_blank_lines_and_indent()
    {
        MainWindow window;
        const ShownBox shown = trigger(help_menu(window)->actions()[0]);
        QCOMPARE(shown.title, QStringLiteral("Kovalin - 使い方"));
        QCOMPARE(shown.parent, &window);
        QVERIFY(shown.modal);
        QCOMPARE(shown.buttons, 1);
        // As rich text the line ends and the indent checked below would collapse into single
        // spaces.
        QCOMPARE(shown.format, Qt::PlainText);
        QVERIFY(shown.text.startsWith(QStringLiteral("【1曲変換】\n\n1. MP3ファイルを選択します。\n")));
        QVERIFY(shown.text.contains(QStringLiteral("5. MP4へ変換を押します。\n\n\n【一括変換】\n\n")));
        QVERIFY(shown.text.contains(
            QStringLiteral("標準画像を使用するか確認します。\n   "
                           "（一括変換で「No」を選択した場合、その曲をスキップします）\n")));
        QVERIFY(shown.text.contains(QStringLiteral("FHD：元ファイル名_FHD.mp4\nSD ：元ファイル名_SD.mp4\n")));
        QVERIFY(shown.text.endsWith(QStringLiteral("【動作環境】\n\n動作確認済みOS：") + TESTED_SYSTEM));
        // The checks above look at parts of the text only. The count, 55 line ends for 56 lines,
        // also notices a line added or lost between them.
        QCOMPARE(shown.text.count(QLatin1Char('\n')), 55);
    }

    // The version line names what the bundled FFmpeg reports, or FFmpeg alone when it says nothing.
    void ffmpeg_box_names_the_bundled_program_data()
    {
        QTest::addColumn<QByteArray>("printed");
        QTest::addColumn<QString>("version_line");
        QTest::newRow("reports a version") << PRINTS_A_VERSION << "FFmpeg 9.9-test";
        QTest::newRow("fails") << FAILS << "FFmpeg";
    }

    void ffmpeg_box_names_the_bundled_program()
    {
        QFETCH(QByteArray, printed);
        QFETCH(QString, version_line);
        // Set up before the window, so it does not matter whether the version is read when the
        // window is built or when the box opens. It also outlives the window.
        const FakeFfmpeg fake(printed);
        MainWindow window;
        const ShownBox shown = trigger(help_menu(window)->actions()[1]);
        QCOMPARE(shown.title, QStringLiteral("FFmpegについて"));
        QCOMPARE(shown.parent, &window);
        QCOMPARE(shown.format, Qt::PlainText);
        QCOMPARE(
            shown.text,
            QStringLiteral(
                "【FFmpegとは】\n\nこのアプリは、MP3からMP4への変換に\nFFmpegを使用しています。\n\n\n"
                "【使用しているFFmpeg】\n\n%1\n使用パス：%2\n\n"
                "アプリフォルダー内に同梱されたFFmpegを使用します。\n\n\n"
                "【ライセンスについて】\n\nFFmpegは、本アプリとは別の\nオープンソースプロジェクトです。\n\n"
                "FFmpegのライセンスおよび配布情報については、\nffmpegフォルダー内の文書をご確認ください。")
                .arg(version_line, FFMPEG_LOCATION));
    }

    void boxes_name_the_version_of_the_real_ffmpeg()
    {
        MainWindow window;
        const QStringList lines = trigger(help_menu(window)->actions()[1]).text.split(QLatin1Char('\n'));
        // The heading is followed by a blank line and then the version, hence at + 2 below.
        // indexOf() gives -1 if the heading is missing.
        const qsizetype at = lines.indexOf(QStringLiteral("【使用しているFFmpeg】"));
        QVERIFY(at >= 0 && at + 2 < lines.size());
        const QString version_line = lines[at + 2];
        // The space after the name matters: when no version can be read the line is just "FFmpeg",
        // which would fail here.
        QVERIFY2(version_line.startsWith(QStringLiteral("FFmpeg ")) &&
                     !version_line.contains(QStringLiteral("8.1.2")),
                 qPrintable(version_line));
        // Both boxes must agree, so the line found in the FFmpeg box is looked up in the version
        // box.
        QVERIFY(
            trigger(help_menu(window)->actions()[3])
                .text.contains(QStringLiteral("動画変換エンジン：") + version_line + QStringLiteral("<br>")));
    }

    void about_box_shows_version_credits_and_copyright_data()
    {
        QTest::addColumn<QByteArray>("printed");
        QTest::addColumn<QString>("engine");
        QTest::newRow("reports a version") << PRINTS_A_VERSION << "FFmpeg 9.9-test";
        QTest::newRow("fails") << FAILS << "FFmpeg";
        // This box is written in HTML, so signs from the version must be escaped: 1<b>2 has to
        // arrive as 1&lt;b&gt;2, or the rest would turn bold.
        QTest::newRow("markup in the version")
            << QByteArray("ffmpeg version 1<b>2 Copyright") << "FFmpeg 1&lt;b&gt;2";
    }

    void about_box_shows_version_credits_and_copyright()
    {
        QFETCH(QByteArray, printed);
        QFETCH(QString, engine);
        const FakeFfmpeg fake(printed);
        MainWindow window;
        const ShownBox shown = trigger(help_menu(window)->actions()[3]);
        QCOMPARE(shown.title, QStringLiteral("バージョン情報"));
        QCOMPARE(shown.parent, &window);
        QVERIFY2(
            shown.text.startsWith(
                QStringLiteral("<b>Kovalin</b><br>Ver.1.0<br><br>%1<br><br>"
                               "対応出力：FHD 1920×1080 / SD 720×480<br>動画変換エンジン：%2<br>"
                               "動作確認済みOS：%3<br><br>")
                    .arg(DESCRIPTION, engine, TESTED_SYSTEM)),
            qPrintable(shown.text));
        const QStringList blocks = shown.text.split(QStringLiteral("<br><br>"));
        QCOMPARE(blocks.size(), 5);
        // A single break inside the block shows that the credits take more than one line.
        QVERIFY(blocks[3].contains(QStringLiteral("<br>")));
#ifdef Q_OS_WIN
        // The Windows folder carries other programs' libraries: the credits point to their notices.
        QVERIFY(blocks[3].endsWith(
            QStringLiteral("<br>同梱ソフトウェアのライセンス：アプリフォルダー内のTHIRD-PARTY-NOTICES.txt")));
#else
        QVERIFY(!blocks[3].contains(QStringLiteral("NOTICES")));
#endif
        QVERIFY(blocks[4].contains(QStringLiteral("Brelmoth")));
        QVERIFY(blocks[4].contains(QStringLiteral("©")));
    }

    void menu_works_while_a_conversion_runs()
    {
        MainWindow window;
        QThread running;
        running.start();
        // Puts the window in the state of a running conversion, together with the disabled
        // controls. The thread itself does no work.
        window.worker_thread = &running;
        window.set_controls_enabled(false);
        for (QAction* entry : help_menu(window)->actions())
            QVERIFY(entry->isEnabled());
        // An enabled entry is not enough: the box must also open while the thread runs.
        QCOMPARE(trigger(help_menu(window)->actions()[3]).title, QStringLiteral("バージョン情報"));
        window.worker_thread = nullptr;
        running.quit();
        running.wait();
    }
};

QTEST_MAIN(HelpMenuTest)
#include "help_menu_test.moc"
