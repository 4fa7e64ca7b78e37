// Files and folders named on the Kovalin command line (a file manager's "Open with") are
// loaded by the shown window exactly as a drop of them is.
#include "app/information_options.h"
#include "app/instance_message.h"
#include "app/launch.h"
#include "app/path_handoff.h"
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
#include <QMessageBox>
#include <QRadioButton>
#include <QThread>
#include <QUrl>
#include <QtTest>


using gui::MainWindow;
using testing_support::TempFolder;
using window_testing::ModalAnswerer;

namespace {

// Sends a drag-enter and then a drop straight to the window. sendEvent runs the handlers before it
// returns, so a caller can compare the fields right after this call.
void drop(MainWindow& window, const QStringList& paths)
{
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    // Both events only point at this object, so it has to outlive the second sendEvent call.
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
    // The order is a contract with arguments_act_as_a_drop, which reads the mode at 0, the MP3 at
    // 1, the cover at 2 and the input folder at 4. A new field belongs at the end.
    return {window.is_batch_mode() ? QStringLiteral("batch") : QStringLiteral("single"),
            window.mp3_edit->text(),
            window.cover_edit->text(),
            window.output_edit->text(),
            window.input_folder_edit->text(),
            window.output_folder_edit->text()};
}

} // namespace

// The tests share one media folder, built once in initTestCase, and take their paths from it. Each
// test makes its own windows, so no field text carries over from one to the next.
class LaunchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolder> media_;

    // Gives the text a path field should hold for an item of the media folder: the path is made
    // absolute first and then turned into the platform's display form. It works for names that do
    // not exist as well, such as an output file still to be made.
    QString shown(const QString& name) const
    {
        return gui::windows_display_path(converter::absolute_path(media_->file(name)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        window_testing::isolate_test_environment();
        media_ = std::make_unique<TempFolder>();
        // Two songs share folder A and a third sits alone in B, so the tests can tell songs of one
        // folder from songs of two.
        for (const char* name : {"A/one.mp3", "A/two.mp3", "B/three.mp3"})
            QVERIFY(testing_support::copy_sample_mp3(media_->file(QString::fromLatin1(name))));
        // Named like A/one.mp3, so it is the cover expected when that song is loaded. The picture
        // below has no song beside it.
        QVERIFY(testing_support::write_picture(media_->file(QStringLiteral("A/one.jpg")), 64, 64));
        QVERIFY(testing_support::write_picture(media_->file(QStringLiteral("pics/p.png")), 64, 64));
        QVERIFY(testing_support::write_bytes(media_->file(QStringLiteral("notes.txt")), "text"));
        QVERIFY(QDir().mkpath(media_->file(QStringLiteral("Folder"))));
    }

    void paths_are_the_arguments_after_the_program()
    {
        // The first argument is the program itself and is skipped even though it looks like a
        // path.
        QCOMPARE(paths_to_open({QStringLiteral("/opt/kovalin/Kovalin")}), QStringList());
        // Of the five arguments three are left, in their order: the program and the empty one go,
        // the space in "a b.png" stays, and the file URL becomes a plain path with %E6%9B%B2
        // decoded to 曲.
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
        // The second list puts the option behind a path: help still wins over opening a.mp3.
        for (const QStringList& arguments : {QStringList{QStringLiteral("--help")},
                                             QStringList{QStringLiteral("a.mp3"), QStringLiteral("-h")}}) {
            const std::optional<QString> help = information_text(arguments);
            QVERIFY(help);
            QVERIFY(help->startsWith(QStringLiteral("使い方: kovalin [ファイルまたはフォルダー ...]\n")));
            QVERIFY(help->contains(QStringLiteral("変換ログの保存先：")));
        }
        // Paths (even one named like an option's value) start the window.
        QVERIFY(!information_text({}));
        // "--helpful.mp3" begins like --help but counts as a path, so an option has to match as a
        // whole and not by its beginning.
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
        // The song decides although the picture is named first: the expected path is looked up in
        // the MP3 field.
        QTest::newRow("MP3 and picture") << QStringList{"pics/p.png", "B/three.mp3"} << "single"
                                         << "B/three.mp3";
        // Two songs of the same folder switch to batch mode, and the folder is loaded, not the
        // songs.
        QTest::newRow("MP3s of one folder") << QStringList{"A/two.mp3", "A/one.mp3"} << "batch"
                                            << "A";
        // Songs of different folders have no common input folder, so the window stays in single
        // mode and takes the first one named. With the order swapped A/one.mp3 would be expected.
        QTest::newRow("MP3s of two folders") << QStringList{"B/three.mp3", "A/one.mp3"} << "single"
                                             << "B/three.mp3";
        // A text file and a song that does not exist load nothing, and the mode stays as it was at
        // the start.
        QTest::newRow("something else") << QStringList{"notes.txt", "missing.mp3"} << "single"
                                        << "";
    }

    // Gives the same paths to two fresh windows, one through the command line and one through
    // drop(), then compares all their fields. Only after that is the result held against the row,
    // so a change that affects both ways alike is noticed too.
    void arguments_act_as_a_drop()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, mode);
        QFETCH(QString, loaded);
        QStringList paths;
        for (const QString& name : names)
            paths.append(media_->file(name));

        MainWindow started;
        // The list needs a program name in front, because the first entry is not taken as a path.
        show_main_window(started, QStringList{QStringLiteral("Kovalin")} + paths);
        QVERIFY(started.isVisible());
        MainWindow dropped_on;
        dropped_on.show();
        drop(dropped_on, paths);

        const QStringList after = fields(started);
        QCOMPARE(after, fields(dropped_on));
        QCOMPARE(after[0], mode);
        const QString expected = loaded.isEmpty() ? QString() : shown(loaded);
        // Picks the field to check from the row: batch means the input folder, a .png the cover,
        // the rest the MP3. Rows with an empty name end in the last branch and expect an empty MP3
        // field.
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
        // Starting from batch mode shows that a single song switches the window back, which the
        // default mode could not show.
        window.batch_mode_radio->setChecked(true);
        show_main_window(window, {QStringLiteral("Kovalin"), media_->file(QStringLiteral("A/one.mp3"))});
        QVERIFY(!window.is_batch_mode());
        QCOMPARE(window.mp3_edit->text(), shown(QStringLiteral("A/one.mp3")));
        QCOMPARE(window.cover_edit->text(), shown(QStringLiteral("A/one.jpg")));
        // The suggested output lies beside the song and carries the profile in its name: one.mp3
        // with FHD gives one_FHD.mp4.
        QCOMPARE(window.output_edit->text(), shown(QStringLiteral("A/one_FHD.mp4")));
    }

    void relative_paths_and_file_urls_name_the_same_file()
    {
        const QString before = QDir::currentPath();
        // The folder is changed only while the window is shown and is put back at once, since it
        // belongs to the whole process. The relative path therefore has to be resolved within
        // show_main_window; resolved later, it would point elsewhere.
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

    // What a later start sends: its paths come back whole, empty ones dropped; data that cannot be
    // such a message gives none.
    void paths_message_round_trip()
    {
        const QStringList paths{QStringLiteral("C:/Users/花子/曲 one.mp3"), QStringLiteral("/m/a b.png")};
        QCOMPARE(paths_from_message_data(paths_message_data(paths)), paths);
        // Only the middle entry survives; the empty ones before and after it leave no gap.
        QCOMPARE(paths_from_message_data(paths_message_data({QString(), paths[0], QString()})), QStringList{paths[0]});
        QByteArray data = paths_message_data(paths);
        // A message one byte short gives no paths at all, not even the first one, which is still
        // complete.
        QCOMPARE(paths_from_message_data(data.chopped(1)), QStringList());
        QCOMPARE(paths_from_message_data(QByteArray()), QStringList());
        // Longer than the permitted maximum, so it is refused as a whole.
        QCOMPARE(paths_from_message_data(QByteArray(MAX_PATHS_MESSAGE_BYTES + 2, 'a')), QStringList());
    }

    // Paths handed over before the window is shown wait, and come with the window's own command
    // line as one drop; paths that come close together later are one drop as well.
    void handed_paths_join_into_one_drop()
    {
        // Declared before the window and so destroyed after it, which keeps the pointer given to
        // show_main_window valid for the window's whole life.
        PathHandoff handoff;
        handoff.add({media_->file(QStringLiteral("A/two.mp3"))});
        MainWindow window;
        // Waits past the quiet time on purpose: without a shown window its end must not deliver
        // anything.
        QTest::qWait(PathHandoff::QUIET_MS + 100);
        QVERIFY(window.mp3_edit->text().isEmpty());
        // The waiting A/two.mp3 is joined behind the window's own B/three.mp3. That makes songs of
        // two folders, so the first is loaded and the mode stays single.
        show_main_window(window, {QStringLiteral("Kovalin"), media_->file(QStringLiteral("B/three.mp3"))}, &handoff);
        // Songs of two folders: the first one named wins, the window's own.
        QVERIFY(!window.is_batch_mode());
        QCOMPARE(window.mp3_edit->text(), shown(QStringLiteral("B/three.mp3")));
        QVERIFY(handoff.pending().isEmpty());

        // Two starts a moment apart, songs of one folder: one drop of both, the folder.
        handoff.add({media_->file(QStringLiteral("A/one.mp3"))});
        // A third of the quiet time, so the second path arrives before the first is delivered.
        // Delivered one by one, each would be a single song and the window would never reach batch
        // mode.
        QTest::qWait(PathHandoff::QUIET_MS / 3);
        handoff.add({media_->file(QStringLiteral("A/two.mp3"))});
        QVERIFY(window_testing::wait_for([&] { return window.is_batch_mode(); }));
        QCOMPARE(window.input_folder_edit->text(), shown(QStringLiteral("A")));
    }

    // Paths that come while a box is open, or while a conversion runs, wait until it is over.
    void handed_paths_wait_for_a_box_and_a_conversion()
    {
        PathHandoff handoff;
        MainWindow window;
        show_main_window(window, {QStringLiteral("Kovalin")}, &handoff);

        QMessageBox* box = new QMessageBox(QMessageBox::Information, QStringLiteral("box"), QStringLiteral("open"),
                                           QMessageBox::Ok, &window);
        // The box deletes itself once closed, and open() returns at once, so the test can go on
        // while the box is still showing.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        handoff.add({media_->file(QStringLiteral("A/one.mp3"))});
        // Covers the quiet time and two retry intervals, so an empty field means the path was held
        // back and not merely that it was late.
        QTest::qWait(PathHandoff::QUIET_MS + 2 * PathHandoff::RETRY_MS);
        QVERIFY(window.mp3_edit->text().isEmpty());
        box->accept();
        // Nothing is added after the box closes; the waiting path has to arrive by itself.
        QVERIFY(window_testing::wait_for([&] { return !window.mp3_edit->text().isEmpty(); }));
        QCOMPARE(window.mp3_edit->text(), shown(QStringLiteral("A/one.mp3")));

        // A thread that runs stands for the conversion's.
        QThread conversion;
        // A plain QThread runs an event loop, so it keeps running until quit() is called.
        conversion.start();
        window.worker_thread = &conversion;
        handoff.add({media_->file(QStringLiteral("B/three.mp3"))});
        QTest::qWait(PathHandoff::QUIET_MS + 2 * PathHandoff::RETRY_MS);
        QCOMPARE(window.mp3_edit->text(), shown(QStringLiteral("A/one.mp3")));
        // The thread has to end before its object is destroyed, and the window's pointer has to be
        // cleared because the window outlives this local thread.
        conversion.quit();
        conversion.wait();
        window.worker_thread = nullptr;
        QVERIFY(window_testing::wait_for([&] { return window.mp3_edit->text() == shown(QStringLiteral("B/three.mp3")); }));
    }

#ifdef Q_OS_WIN
    // The running instance's window for the paths exists from the guard on; a later start hands
    // its paths to it, and they wait for the main window. Without that window the hand-off fails
    // and the user is told which files did not arrive.
    void a_later_start_hands_its_paths_over()
    {
        // One process plays both starts here: it holds the instance, receives, and then hands
        // paths to itself.
        QVERIFY(acquire_single_instance());
        PathHandoff handoff;
        receive_paths_from_other_instances(handoff);
        const QStringList paths{media_->file(QStringLiteral("A/two.mp3")), media_->file(QStringLiteral("A/one.mp3"))};
        QVERIFY(hand_paths_to_running_instance(paths));
        // No window is shown yet, so the paths stay pending, in the order they were sent.
        QCOMPARE(handoff.pending(), paths);

        MainWindow running;
        show_main_window(running, {QStringLiteral("Kovalin")}, &handoff);
        QVERIFY(running.is_batch_mode());
        QCOMPARE(running.input_folder_edit->text(), shown(QStringLiteral("A")));

        release_single_instance();
        // With the instance released nobody receives, so the same call that succeeded above now
        // reports failure.
        QVERIFY(!hand_paths_to_running_instance(paths));
        QCOMPARE(handoff_failed_message({QStringLiteral("C:/Music/曲.mp3")}),
                 QStringLiteral("Kovalinは既に起動していますが、次のファイルを起動中のKovalinに渡せませんでした。\n\n"
                                "C:\\Music\\曲.mp3\n\n起動中のKovalinのウィンドウにドラッグ＆ドロップしてください。"));
    }
#endif

    void a_failing_item_is_reported_as_for_a_drop()
    {
#ifdef Q_OS_WIN
        QSKIP("symbolic links: a Windows shortcut is a file of its own");
#endif
        TempFolder folder;
        QVERIFY(testing_support::write_bytes(folder.file(QStringLiteral("data.bin")), "not audio"));
        // The item is named like a song but links to a .bin file holding plain text, so it is
        // taken for an MP3 by its name and fails on loading.
        QVERIFY(
            QFile::link(folder.file(QStringLiteral("data.bin")), folder.file(QStringLiteral("fake.mp3"))));
        MainWindow window;
        ModalAnswerer answerer;
        // The answer is queued before the window is shown, so it is ready whenever the box opens,
        // be it during show_main_window or after it has returned.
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
