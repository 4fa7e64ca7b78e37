/*
 * Checks the log that MainWindow writes for a conversion, and the button that opens the folder
 * holding such logs. Before each test, init() makes a fresh temporary folder and points the log
 * folder at a "logs" path inside it, and cleanup() takes that setting away again. The tests fill
 * in the conversion details through prepare_log_info() and log_started_at, call
 * write_conversion_log(), and read the file back with log_lines(). The tests at the end replace
 * the desktop, either with a URL handler or with an empty search path, so that no file manager
 * opens.
 */
#include "engine/app_paths.h"
#include "jobs/log_location.h"
#include "support/fixtures.h"
#include "window/main_window.h"
#include "window_test_support.h"

#include <QDesktopServices>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

using gui::MainWindow;
using testing_support::TempFolder;

namespace {

const QByteArray BOM("\xEF\xBB\xBF");

// Drops the first three bytes without looking at them, so a file written without the mark would
// lose real text here. The text after the last line end counts as a line too, so a complete log
// yields one empty string at the end.
QStringList log_lines(const QString& path)
{
    const QByteArray bytes = testing_support::read_bytes(path);
    return QString::fromUtf8(bytes.mid(BOM.size())).split(window_testing::LOG_LINE_END);
}

QString file_name(const QString& path)
{
    return QFileInfo(path).fileName();
}

} // namespace

// Receives the URLs that the window asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> urls;

public Q_SLOTS:
    // Qt calls this slot by its name, given as a string to setUrlHandler(), so a rename must be
    // made in both places.
    void open(const QUrl& url) { urls.append(url); }
};

class ConversionLogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { window_testing::isolate_test_environment(); }

    void init()
    {
        // A new folder for each test means no log of an earlier test can force a numbered file
        // name.
        logs_ = std::make_unique<TempFolder>();
        gui::set_log_folder_for_testing(logs_->file(QStringLiteral("logs")));
    }

    // An empty path brings back the default folder, which
    // default_log_folder_is_logs_in_resource_directory() relies on as well.
    void cleanup() { gui::set_log_folder_for_testing(QString()); }

    void finished_conversion_writes_every_line()
    {
        MainWindow window;
        window.prepare_log_info(QStringLiteral("1曲変換"), QStringLiteral("/music/曲 A.mp3"),
                                QStringLiteral("/out/曲 A_FHD.mp4"), QStringLiteral("FHD"));
        // The start lies 83.42 seconds back. With one decimal this reads 83.4, and the odd 20 ms
        // leave a little room for the time that passes before the log is written.
        const QDateTime started = QDateTime::currentDateTime().addMSecs(-83420);
        window.log_started_at = started;

        // The details begin and end with blank lines made of spaces, tabs and line ends, and have
        // one blank line inside. The two spaces after the last title must go as well.
        const std::optional<QString> path = window.write_conversion_log(
            QStringLiteral("成功"), QStringLiteral("\n \t\nタイトル：A\n\nアルバム：B  \n\n"));
        QVERIFY(path);
        QCOMPARE(QFileInfo(*path).absolutePath(),
                 QFileInfo(logs_->file(QStringLiteral("logs"))).absoluteFilePath());
        // The folder is new, so the name is the bare time stamp without a number.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}_\\d{6}\\.log$"))
                    .match(file_name(*path))
                    .hasMatch());

        const QByteArray bytes = testing_support::read_bytes(*path);
        QVERIFY(bytes.startsWith(BOM));
        // Every line ends with the system's line end: LF, or CR LF on Windows.
        QCOMPARE(bytes.count(window_testing::LOG_LINE_END.toLatin1()), bytes.count('\n'));
        // Holds only if the last line is closed too, which gives the empty last element counted
        // below.
        QVERIFY(bytes.endsWith(window_testing::LOG_LINE_END.toLatin1()));

        const QStringList lines = log_lines(*path);
        const QString stamp_pattern = QStringLiteral("\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2}");
        // Twenty written lines and the empty string after the last line end: 0 to 8 are the head,
        // 9 to 14 the input and output, 15 to 20 the details.
        QCOMPARE(lines.size(), 21);
        QCOMPARE(lines[0], QStringLiteral("Kovalin Ver.1.0"));
        QCOMPARE(lines[1], QString(48, QLatin1Char('=')));
        QCOMPARE(lines[2], QString());
        QCOMPARE(lines[3], QStringLiteral("結果：成功"));
        QCOMPARE(lines[4],
                 QStringLiteral("変換開始：") + started.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
        // The end time is taken during the write, so the test can check only its form, not its
        // value.
        QVERIFY(QRegularExpression(QStringLiteral("^変換終了：") + stamp_pattern + QStringLiteral("$"))
                    .match(lines[5])
                    .hasMatch());
        QCOMPARE(lines[6], QStringLiteral("処理時間：83.4秒"));
        QCOMPARE(lines[7], QStringLiteral("変換モード：1曲変換"));
        QCOMPARE(lines[8], QStringLiteral("出力サイズ：FHD"));
        QCOMPARE(lines.mid(9, 6),
                 QStringList({QString(), QStringLiteral("【入力】"),
                              gui::windows_display_path(QStringLiteral("/music/曲 A.mp3")), QString(),
                              QStringLiteral("【出力先】"),
                              gui::windows_display_path(QStringLiteral("/out/曲 A_FHD.mp4"))}));
        // Surrounding blank lines of the details go, inner ones stay.
        QCOMPARE(lines.mid(15),
                 QStringList({QString(), QStringLiteral("【詳細】"), QStringLiteral("タイトル：A"), QString(),
                              QStringLiteral("アルバム：B"), QString()}));
    }

    void missing_information_reads_unknown()
    {
        // prepare_log_info() is not called and no start time is set, so the log has nothing to
        // draw on but the result.
        MainWindow window;
        // The details hold only white space, including the full-width space U+3000, and must count
        // as empty.
        const std::optional<QString> path =
            window.write_conversion_log(QStringLiteral("失敗"), QStringLiteral(" \n\t\u3000 "));
        QVERIFY(path);
        const QStringList lines = log_lines(*path);
        QCOMPARE(lines[4], QStringLiteral("変換開始：不明"));
        QCOMPARE(lines[6], QStringLiteral("処理時間：不明"));
        QCOMPARE(lines[7], QStringLiteral("変換モード：不明"));
        QCOMPARE(lines[8], QStringLiteral("出力サイズ：不明"));
        QCOMPARE(lines[11], QStringLiteral("不明"));
        QCOMPARE(lines[14], QStringLiteral("不明"));
        // Index 16 is the heading of the details, 17 the word for "none", and 18 the empty string
        // after the last line end.
        QCOMPARE(lines.mid(16), QStringList({QStringLiteral("【詳細】"), QStringLiteral("なし"), QString()}));
    }

    void clock_set_back_gives_zero_elapsed()
    {
        MainWindow window;
        window.prepare_log_info(QStringLiteral("一括変換"), QStringLiteral("/in"), QStringLiteral("/out"),
                                QStringLiteral("SD"));
        // A start one hour ahead makes the difference negative, about -3600 seconds. The log must
        // show 0.0 instead.
        window.log_started_at = QDateTime::currentDateTime().addSecs(3600);
        const std::optional<QString> path =
            window.write_conversion_log(QStringLiteral("キャンセル"), QString());
        // QVERIFY leaves the test function when it fails, so the empty optional is not
        // dereferenced in the next line.
        QVERIFY(path);
        QCOMPARE(log_lines(*path)[6], QStringLiteral("処理時間：0.0秒"));
    }

    void logs_of_one_second_get_numbered_names()
    {
        MainWindow window;
        QStringList names;
        // Three writes normally end within one second; start again if they straddled a second.
        for (int attempt = 0; attempt < 5; ++attempt) {
            // Removes the logs of the previous attempt, since they would shift the numbers. The
            // write that follows has to create the folder again.
            QDir(logs_->file(QStringLiteral("logs"))).removeRecursively();
            names.clear();
            for (const QString& result :
                 {QStringLiteral("成功"), QStringLiteral("失敗"), QStringLiteral("キャンセル")}) {
                const std::optional<QString> path = window.write_conversion_log(result, QString());
                QVERIFY(path);
                names.append(file_name(*path));
            }
            // The time stamp, such as 2024-01-31_123456, has 17 characters: 10 for the date, one
            // underscore and 6 for the time. The second log is written between the other two, so
            // comparing the first and third is enough.
            if (names[0].left(17) == names[2].left(17))
                break;
        }
        // The first log has no number and the second starts at _2, so there is no _1.
        const QString stamp = names[0].left(17);
        QCOMPARE(names, QStringList({stamp + QStringLiteral(".log"), stamp + QStringLiteral("_2.log"),
                                     stamp + QStringLiteral("_3.log")}));
        // The first log was not overwritten by the later ones.
        QCOMPARE(log_lines(logs_->file(QStringLiteral("logs/") + names[0]))[3], QStringLiteral("結果：成功"));
    }

    void log_folder_that_cannot_be_created()
    {
        // A regular file stands where a parent folder of the logs should be.
        QVERIFY(testing_support::write_bytes(logs_->file(QStringLiteral("blocker")), "x"));
        // The path leads through a regular file, so creating the folder fails whatever rights the
        // user has.
        gui::set_log_folder_for_testing(logs_->file(QStringLiteral("blocker/logs")));
        MainWindow window;
        // The same failure shows in three ways: the write returns an empty optional,
        // get_log_folder() throws, and open_log_folder() shows a warning.
        QVERIFY(!window.write_conversion_log(QStringLiteral("成功"), QStringLiteral("x")));
        QVERIFY_THROWS_EXCEPTION(std::exception, MainWindow::get_log_folder());

        window_testing::ModalAnswerer answerer;
        // The answer is set up before the call, because a modal box would otherwise hold the test
        // until someone clicked.
        answerer.click(QMessageBox::Ok);
        window.open_log_folder();
        QCOMPARE(answerer.seen().size(), size_t(1));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("ログフォルダー"));
        QCOMPARE(answerer.seen()[0].icon, QMessageBox::Warning);
        QVERIFY(answerer.seen()[0].text.startsWith(QStringLiteral("ログフォルダーを開けませんでした。\n\n")));
        // Something must follow the fixed sentence, so that the user also sees a reason.
        QVERIFY(answerer.seen()[0].text.size() >
                QStringLiteral("ログフォルダーを開けませんでした。\n\n").size());
    }

    void default_log_folder_is_logs_in_resource_directory()
    {
        // Undoes what init() set, so that the real default is used.
        gui::set_log_folder_for_testing(QString());
        const QString folder = MainWindow::get_log_folder();
        QCOMPARE(folder, QDir(converter::base_dir()).filePath(QStringLiteral("logs")));
        QVERIFY(QFileInfo(folder).isDir());
    }

    void open_log_folder_asks_the_desktop()
    {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        MainWindow window;
        window.log_folder_button->click();
        // Removed before the checks: a failing check leaves the function, and the handler would
        // then still be registered after the catcher is gone.
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        const QString folder = logs_->file(QStringLiteral("logs"));
        QCOMPARE(catcher.urls, QList<QUrl>({QUrl::fromLocalFile(folder)}));
        // The folder did not exist before the click, so opening it must also create it.
        QVERIFY(QFileInfo(folder).isDir());
    }

    void open_log_folder_without_a_file_manager_shows_the_path()
    {
        // With no program on the search path the desktop cannot open anything.
        const QByteArray saved_path = qgetenv("PATH");
        qputenv("PATH", "");
        // These variables can name a program to open things with, so an empty PATH alone might not
        // be enough.
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
        MainWindow window;
        window_testing::ModalAnswerer answerer;
        answerer.click(QMessageBox::Ok);
        window.open_log_folder();
        // Restored before the checks, so that a failure here does not leave the later code without
        // a search path.
        qputenv("PATH", saved_path);
        QCOMPARE(answerer.seen().size(), size_t(1));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("ログフォルダー"));
        // The folder itself is fine here, so the box informs rather than warns, and its whole text
        // is the path.
        QCOMPARE(answerer.seen()[0].icon, QMessageBox::Information);
        QCOMPARE(answerer.seen()[0].text, gui::windows_display_path(logs_->file(QStringLiteral("logs"))));
    }

private:
    std::unique_ptr<TempFolder> logs_;
};

QTEST_MAIN(ConversionLogTest)
#include "conversion_log_test.moc"
