// Files and folders named on the Kovalin command line (a file manager's "Open with") are
// loaded by the shown window exactly as a drop of them is.
#include "app/information_options.h"
#include "app/launch.h"
#include "app/single_instance.h"
#include "engine/app_paths.h"
#include "support/fixtures.h"
#include "window/main_window.h"
#include "window_test_support.h"

#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QUrl>
#include <QtTest>

#ifdef Q_OS_WIN
#include <QAbstractEventDispatcher>

#include <windows.h>
#endif

using gui::MainWindow;
using testing_support::TempFolder;
using window_testing::ModalAnswerer;

namespace {

void drop(MainWindow& window, const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &dropped);
}

// Everything a drop can change.
QStringList fields(const MainWindow& window)
{
    return {window.is_batch_mode() ? QStringLiteral("batch") : QStringLiteral("single"),
            window.mp3_edit->text(),
            window.cover_edit->text(),
            window.output_edit->text(),
            window.input_folder_edit->text(),
            window.output_folder_edit->text()};
}

} // namespace

class LaunchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolder> media_;

    QString shown(const QString& name) const
    {
        return gui::windows_display_path(converter::absolute_path(media_->file(name)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        window_testing::isolate_test_environment();
        media_ = std::make_unique<TempFolder>();
        for (const char* name : {"A/one.mp3", "A/two.mp3", "B/three.mp3"})
            QVERIFY(testing_support::copy_sample_mp3(media_->file(QString::fromLatin1(name))));
        QVERIFY(testing_support::write_picture(media_->file(QStringLiteral("A/one.jpg")), 64, 64));
        QVERIFY(testing_support::write_picture(media_->file(QStringLiteral("pics/p.png")), 64, 64));
        QVERIFY(testing_support::write_bytes(media_->file(QStringLiteral("notes.txt")), "text"));
        QVERIFY(QDir().mkpath(media_->file(QStringLiteral("Folder"))));
    }

    void paths_are_the_arguments_after_the_program()
    {
        QCOMPARE(paths_to_open({QStringLiteral("/opt/kovalin/Kovalin")}), QStringList());
        QCOMPARE(paths_to_open({QStringLiteral("Kovalin"), QStringLiteral("b.mp3"), QString(),
                                QStringLiteral("/m/a b.png"), QStringLiteral("file:///m/%E6%9B%B2.mp3")}),
                 (QStringList{QStringLiteral("b.mp3"), QStringLiteral("/m/a b.png"),
                              QStringLiteral("/m/曲.mp3")}));
    }

    void help_and_version_are_answered_instead_of_opening_the_window()
    {
        const std::optional<QString> version = information_text({QStringLiteral("--version")});
        QCOMPARE(version.value_or(QString()), QStringLiteral("Kovalin Ver.1.0"));
        QVERIFY(information_text({QStringLiteral("-v")}) == version);
        for (const QStringList& arguments : {QStringList{QStringLiteral("--help")},
                                             QStringList{QStringLiteral("a.mp3"), QStringLiteral("-h")}}) {
            const std::optional<QString> help = information_text(arguments);
            QVERIFY(help);
            QVERIFY(help->startsWith(QStringLiteral("使い方: kovalin [ファイルまたはフォルダー ...]\n")));
            QVERIFY(help->contains(QStringLiteral("変換ログの保存先：")));
        }
        // Paths (even one named like an option's value) start the window.
        QVERIFY(!information_text({}));
        QVERIFY(!information_text({QStringLiteral("song.mp3"), QStringLiteral("--helpful.mp3")}));
    }

    void arguments_act_as_a_drop_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("loaded"); // the field the names fill: MP3, cover or input folder
        QTest::newRow("nothing") << QStringList{} << "single"
                                 << "";
        QTest::newRow("an MP3 with its own cover") << QStringList{"A/one.mp3"} << "single"
                                                   << "A/one.mp3";
        QTest::newRow("a picture") << QStringList{"pics/p.png"} << "single"
                                   << "pics/p.png";
        QTest::newRow("a folder") << QStringList{"Folder"} << "batch"
                                  << "Folder";
        QTest::newRow("MP3 and picture") << QStringList{"pics/p.png", "B/three.mp3"} << "single"
                                         << "B/three.mp3";
        QTest::newRow("MP3s of one folder") << QStringList{"A/two.mp3", "A/one.mp3"} << "batch"
                                            << "A";
        QTest::newRow("MP3s of two folders") << QStringList{"B/three.mp3", "A/one.mp3"} << "single"
                                             << "B/three.mp3";
        QTest::newRow("something else") << QStringList{"notes.txt", "missing.mp3"} << "single"
                                        << "";
    }

    void arguments_act_as_a_drop()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, mode);
        QFETCH(QString, loaded);
        QStringList paths;
        for (const QString& name : names)
            paths.append(media_->file(name));

        MainWindow started;
        show_main_window(started, QStringList{QStringLiteral("Kovalin")} + paths);
        QVERIFY(started.isVisible());
        MainWindow dropped_on;
        dropped_on.show();
        drop(dropped_on, paths);

        const QStringList after = fields(started);
        QCOMPARE(after, fields(dropped_on));
        QCOMPARE(after[0], mode);
        const QString expected = loaded.isEmpty() ? QString() : shown(loaded);
        if (mode == QStringLiteral("batch"))
            QCOMPARE(after[4], expected);
        else if (loaded.endsWith(QStringLiteral(".png")))
            QCOMPARE(after[2], expected);
        else
            QCOMPARE(after[1], expected);
    }

    void an_mp3_fills_the_single_song_fields()
    {
        MainWindow window;
        window.batch_mode_radio->setChecked(true);
        show_main_window(window, {QStringLiteral("Kovalin"), media_->file(QStringLiteral("A/one.mp3"))});
        QVERIFY(!window.is_batch_mode());
        QCOMPARE(window.mp3_edit->text(), shown(QStringLiteral("A/one.mp3")));
        QCOMPARE(window.cover_edit->text(), shown(QStringLiteral("A/one.jpg")));
        QCOMPARE(window.output_edit->text(), shown(QStringLiteral("A/one_FHD.mp4")));
    }

    void relative_paths_and_file_urls_name_the_same_file()
    {
        const QString before = QDir::currentPath();
        QDir::setCurrent(media_->path());
        MainWindow relative;
        show_main_window(relative, {QStringLiteral("Kovalin"), QStringLiteral("A/one.mp3")});
        QDir::setCurrent(before);
        MainWindow url;
        show_main_window(url, {QStringLiteral("Kovalin"),
                               QUrl::fromLocalFile(media_->file(QStringLiteral("A/one.mp3"))).toString()});
        QCOMPARE(relative.mp3_edit->text(), shown(QStringLiteral("A/one.mp3")));
        QCOMPARE(fields(url), fields(relative));
    }

#ifdef Q_OS_WIN
    // A second instance (Explorer's "Open with") sends its paths to the running window; they load
    // as a drop of them once the message has been answered.
    void paths_from_a_second_instance_act_as_a_drop()
    {
        const QStringList paths{media_->file(QStringLiteral("A/two.mp3")),
                                media_->file(QStringLiteral("A/one.mp3"))};
        MainWindow running;
        show_main_window(running, {QStringLiteral("Kovalin")});
        QVERIFY(running.internalWinId());

        QByteArray data = paths_message_data(paths);
        COPYDATASTRUCT message{};
        message.dwData = PATHS_MESSAGE_KIND;
        message.cbData = static_cast<DWORD>(data.size());
        message.lpData = data.data();
        MSG msg{};
        msg.hwnd = reinterpret_cast<HWND>(running.internalWinId());
        msg.message = WM_COPYDATA;
        msg.lParam = reinterpret_cast<LPARAM>(&message);
        const auto deliver = [&msg] {
            qintptr result = 0;
            const bool taken =
                QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &msg, &result);
            return taken && result == TRUE;
        };

        // Another kind of data, or a message for another window, is not for us.
        message.dwData = 0;
        QVERIFY(!deliver());
        message.dwData = PATHS_MESSAGE_KIND;
        msg.hwnd = nullptr;
        QVERIFY(!deliver());
        msg.hwnd = reinterpret_cast<HWND>(running.internalWinId());
        QVERIFY(deliver());
        QVERIFY(!running.is_batch_mode());
        QVERIFY(window_testing::wait_for([&] { return running.is_batch_mode(); }));

        MainWindow dropped_on;
        dropped_on.show();
        drop(dropped_on, paths);
        QCOMPARE(fields(running), fields(dropped_on));
        QCOMPARE(running.input_folder_edit->text(), shown(QStringLiteral("A")));
    }
#endif

    void a_failing_item_is_reported_as_for_a_drop()
    {
#ifdef Q_OS_WIN
        QSKIP("symbolic links: a Windows shortcut is a file of its own");
#endif
        TempFolder folder;
        QVERIFY(testing_support::write_bytes(folder.file(QStringLiteral("data.bin")), "not audio"));
        QVERIFY(
            QFile::link(folder.file(QStringLiteral("data.bin")), folder.file(QStringLiteral("fake.mp3"))));
        MainWindow window;
        ModalAnswerer answerer;
        answerer.click(QMessageBox::Ok);
        show_main_window(window, {QStringLiteral("Kovalin"), folder.file(QStringLiteral("fake.mp3"))});
        QVERIFY(answerer.wait_until_answered());
        QCOMPARE(answerer.seen().size(), size_t(1));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("ドラッグ＆ドロップ"));
        QCOMPARE(answerer.seen()[0].text,
                 QStringLiteral("ドロップした項目を読み込めませんでした。\n\nMP3ファイルを確認できません。"));
        QVERIFY(window.mp3_edit->text().isEmpty());
    }
};

QTEST_MAIN(LaunchTest)
#include "launch_test.moc"
