/*
 * Checks what the window does with files, folders and links dropped on it. drag_and_drop() sends a
 * drag-enter and a drop event straight to the window and reports which of them were accepted; the
 * tests then read the mode and the path fields. Two of the tests are driven by tables of drops,
 * and another calls the apply_dropped_ methods directly to see their errors. The files in media_
 * are created once in initTestCase() and shared, so a test that needs other files makes its own
 * TempFolder.
 */
#include "engine/app_paths.h"
#include "engine/errors.h"
#include "support/fixtures.h"
#include "window/main_window.h"
#include "window_test_support.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QStackedWidget>
#include <QThread>
#include <QUrl>
#include <QtTest>

using gui::MainWindow;
using testing_support::TempFolder;
using window_testing::ModalAnswerer;

namespace {

// The two answers are kept apart because a drop can be refused after its drag was accepted, as
// failing_item_warns_and_keeps_earlier_changes() shows.
struct DropResult {
    bool enter_accepted = false;
    bool drop_accepted = false;
};

// Drags the URLs onto the window and drops them, as the file manager would.
DropResult drag_and_drop(MainWindow& window, const QList<QUrl>& urls)
{
    // The events keep only a pointer to this object, so it has to outlive both of them.
    QMimeData data;
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    // Sent even if the enter event was refused, so drop_accepted tells what the window does with
    // the drop itself.
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    return {enter.isAccepted(), drop.isAccepted()};
}

} // namespace

class DropTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TempFolder> media_;

    // A dropped name: relative names lie in the media folder, "http:" names are web links.
    QUrl url_of(const QString& name) const
    {
        // Only names starting with "http" become links. A file in the media folder must therefore
        // not have a name that starts this way.
        if (name.startsWith(QStringLiteral("http")))
            return QUrl(name);
        return QUrl::fromLocalFile(media_->file(name));
    }
    // Turns a name from the table into the text expected in a path field. An empty name stays
    // empty, which means that the field must be empty.
    QString shown(const QString& name) const
    {
        return name.isEmpty() ? QString()
                              : gui::windows_display_path(converter::absolute_path(media_->file(name)));
    }

private Q_SLOTS:
    void initTestCase()
    {
        window_testing::isolate_test_environment();
        media_ = std::make_unique<TempFolder>();
        // Folder A gets two MP3s and B one, so the tables can build drops from one folder and from
        // two.
        for (const char* name : {"A/one.mp3", "A/two.mp3", "B/three.mp3"})
            QVERIFY(testing_support::copy_sample_mp3(media_->file(QString::fromLatin1(name))));
        QVERIFY(testing_support::write_picture(media_->file(QStringLiteral("pics/p.png")), 64, 64));
        QVERIFY(testing_support::write_picture(media_->file(QStringLiteral("pics/q.webp")), 64, 64, Qt::blue,
                                               "PNG"));
        QVERIFY(testing_support::write_bytes(media_->file(QStringLiteral("notes.txt")), "text"));
        QVERIFY(QDir().mkpath(media_->file(QStringLiteral("Folder"))));
#ifndef Q_OS_WIN // a Windows "link" is a shortcut, a file of its own
        // The target does not exist, so the link has the name of an MP3 but no file behind it.
        QVERIFY(QFile::link(media_->file(QStringLiteral("gone.mp3")),
                            media_->file(QStringLiteral("broken.mp3"))));
#endif
    }

    // Accepted rows start in the mode opposite to the one expected, so they pass only if the drop
    // switches the mode. Refused rows expect the starting mode to stay.
    void decision_table_data()
    {
        QTest::addColumn<QStringList>("dropped");
        QTest::addColumn<bool>("start_batch");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("batch_after");
        QTest::addColumn<QString>("input_folder");
        QTest::addColumn<QString>("mp3");
        QTest::addColumn<QString>("cover");

        // Marks a field that must remain empty after the drop.
        const QString none;
        QTest::newRow("text file only")
            << QStringList{"notes.txt"} << false << false << false << none << none << none;
        QTest::newRow("web link only")
            << QStringList{"https://example.com/song.mp3"} << false << false << false << none << none << none;
#ifndef Q_OS_WIN
        // Both names end like supported files, but neither leads to an existing file, so the drop
        // is refused as a whole.
        QTest::newRow("broken link and missing file")
            << QStringList{"broken.mp3", "missing.png"} << true << false << true << none << none << none;
#endif
        // An unsupported file does not spoil the drop: it is ignored and the MP3 is loaded.
        QTest::newRow("text file with an MP3")
            << QStringList{"notes.txt", "A/one.mp3"} << true << true << false << none << "A/one.mp3" << none;
        // Two folders are dropped and the first one, "Folder", is taken. The MP3 and the picture
        // before them have no effect.
        QTest::newRow("folder wins over MP3s and pictures")
            << QStringList{"A/one.mp3", "pics/p.png", "Folder", "B"} << false << true << true << "Folder"
            << none << none;
        // Two MP3s from A count as a wish for the whole folder, and the picture between them is
        // not used as a cover.
        QTest::newRow("MP3s of one folder load the folder")
            << QStringList{"A/two.mp3", "pics/p.png", "A/one.mp3"} << false << true << true << "A" << none
            << none;
        // The first MP3 means the first in the order of the drop, not of the alphabet: B/three.mp3
        // comes before A/one.mp3.
        QTest::newRow("MP3s of two folders load the first MP3")
            << QStringList{"B/three.mp3", "A/one.mp3"} << true << true << false << none << "B/three.mp3"
            << none;
        // With two pictures the first becomes the cover, and it does not matter that it was
        // dropped before the MP3.
        QTest::newRow("MP3 and picture: the picture is the cover")
            << QStringList{"pics/p.png", "A/one.mp3", "pics/q.webp"} << true << true << false << none
            << "A/one.mp3"
            << "pics/p.png";
        QTest::newRow("webp picture alone")
            << QStringList{"pics/q.webp"} << true << true << false << none << none << "pics/q.webp";
    }

    void decision_table()
    {
        QFETCH(QStringList, dropped);
        QFETCH(bool, start_batch);
        QFETCH(bool, accepted);
        QFETCH(bool, batch_after);
        QFETCH(QString, input_folder);
        QFETCH(QString, mp3);
        QFETCH(QString, cover);

        MainWindow window;
        (start_batch ? window.batch_mode_radio : window.single_mode_radio)->setChecked(true);
        QList<QUrl> urls;
        for (const QString& name : dropped)
            urls.append(url_of(name));

        const DropResult result = drag_and_drop(window, urls);
        QCOMPARE(result.enter_accepted, accepted);
        QCOMPARE(result.drop_accepted, accepted);
        QCOMPARE(window.is_batch_mode(), batch_after);
        QCOMPARE(window.single_mode_radio->isChecked(), !batch_after);
        // Page 1 of the stack belongs to the batch mode and page 0 to the single mode, so the page
        // has to follow the radio buttons.
        QCOMPARE(window.mode_stack->currentIndex(), batch_after ? 1 : 0);
        QCOMPARE(window.input_folder_edit->text(), shown(input_folder));
        QCOMPARE(window.mp3_edit->text(), shown(mp3));
        // A/one.mp3 must give A/one_FHD.mp4: the output lies beside the MP3, and a new window
        // starts with the FHD size.
        if (!mp3.isEmpty()) {
            const QString stem = QFileInfo(mp3).completeBaseName();
            QCOMPARE(window.output_edit->text(),
                     shown(QFileInfo(mp3).path() + QLatin1Char('/') + stem + QStringLiteral("_FHD.mp4")));
        }
        // The cover field is left unchecked in the rows that drop an MP3 without a cover. In the
        // others it must hold the dropped picture or be empty.
        if (!cover.isEmpty() || mp3.isEmpty())
            QCOMPARE(window.cover_edit->text(), shown(cover));
    }

    void two_mp3s_of_one_folder_fill_the_automatic_output_folder()
    {
        MainWindow window;
        // Switched on before the drop, so that loading the input folder fills in the output folder
        // as well.
        window.auto_output_checkbox->setChecked(true);
        drag_and_drop(window, {url_of(QStringLiteral("A/one.mp3")), url_of(QStringLiteral("A/two.mp3"))});
        QVERIFY(window.is_batch_mode());
        QCOMPARE(window.input_folder_edit->text(), shown(QStringLiteral("A")));
        // The automatic folder lies beside the input folder and has its name with _MP4 added.
        QCOMPARE(window.output_folder_edit->text(), shown(QStringLiteral("A_MP4")));
    }

    void dropped_mp3_output_follows_the_remembered_folder_data()
    {
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<QString>("output_before");
        QTest::addColumn<QString>("expected_folder");
        // The rows go down in rank. Here the output field points to B as well, so the result shows
        // that the remembered folder comes first; each later row takes away one more source.
        QTest::newRow("remembered folder wins") << true << "B/Other_FHD.mp4"
                                                << "Folder";
        QTest::newRow("folder of the output field") << false << "B/Other_FHD.mp4"
                                                    << "B";
        QTest::newRow("the MP3's own folder") << false << ""
                                              << "A";
    }

    void dropped_mp3_output_follows_the_remembered_folder()
    {
        QFETCH(bool, remembered);
        QFETCH(QString, output_before);
        QFETCH(QString, expected_folder);
        MainWindow window;
        if (remembered)
            window.single_output_folder = media_->file(QStringLiteral("Folder"));
        // With SD chosen the name must end in _SD. Other_FHD.mp4 in the output field lends only
        // its folder, while the file name comes from the dropped MP3.
        window.sd_radio->setChecked(true);
        window.output_edit->setText(output_before.isEmpty() ? QString() : media_->file(output_before));
        drag_and_drop(window, {url_of(QStringLiteral("A/one.mp3"))});
        QCOMPARE(window.output_edit->text(), shown(expected_folder + QStringLiteral("/one_SD.mp4")));
    }

    void failing_item_warns_and_keeps_earlier_changes()
    {
        // A link named like an MP3 whose target is not one: it looks like an MP3 at the drop,
        // but its real file is refused.
#ifdef Q_OS_WIN
        QSKIP("symbolic links: a Windows shortcut is a file of its own");
#endif
        TempFolder folder;
        QVERIFY(testing_support::write_bytes(folder.file(QStringLiteral("data.bin")), "not audio"));
        QVERIFY(
            QFile::link(folder.file(QStringLiteral("data.bin")), folder.file(QStringLiteral("fake.mp3"))));

        MainWindow window;
        window.batch_mode_radio->setChecked(true);
        // Has to be ready before the drop, since the warning needs an answer.
        ModalAnswerer answerer;
        answerer.click(QMessageBox::Ok);
        const DropResult result =
            drag_and_drop(window, {QUrl::fromLocalFile(folder.file(QStringLiteral("fake.mp3")))});
        // The warning must have been shown and answered before seen() is read.
        QVERIFY(answerer.wait_until_answered());
        QVERIFY(result.enter_accepted);
        // The drag looked fine by name, but the drop ends unaccepted because its only item failed.
        QVERIFY(!result.drop_accepted);
        QCOMPARE(answerer.seen().size(), size_t(1));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("ドラッグ＆ドロップ"));
        QCOMPARE(answerer.seen()[0].text,
                 QStringLiteral("ドロップした項目を読み込めませんでした。\n\nMP3ファイルを確認できません。"));
        // The window must not have switched to the single mode for an MP3 that it could not load.
        QVERIFY(window.is_batch_mode());
        QVERIFY(window.mp3_edit->text().isEmpty());
    }

    void apply_operations_refuse_what_is_not_there_data()
    {
        // Stands for the method to call: 0 is the folder, 1 the MP3 and 2 the cover.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("message");
        QTest::newRow("folder gone") << 0 << "vanished"
                                     << QStringLiteral("ドロップされたフォルダーが見つかりません。");
        QTest::newRow("MP3 gone") << 1 << "A/vanished.mp3" << QStringLiteral("MP3ファイルを確認できません。");
        // The path exists but is a folder, so a mere check for existence would let it through.
        QTest::newRow("MP3 that is a folder")
            << 1 << "Folder" << QStringLiteral("MP3ファイルを確認できません。");
        QTest::newRow("picture of another type")
            << 2 << "notes.txt" << QStringLiteral("対応しているジャケット画像ではありません。");
    }

    void apply_operations_refuse_what_is_not_there()
    {
        QFETCH(int, operation);
        QFETCH(QString, path);
        QFETCH(QString, message);
        MainWindow window;
        const QString full = media_->file(path);
        // A plain try block is used because the message matters and not only the type. QFAIL
        // leaves the function if nothing was thrown.
        try {
            if (operation == 0)
                window.apply_dropped_folder(full);
            else if (operation == 1)
                window.apply_dropped_single_mp3(full);
            else
                window.apply_dropped_cover(full);
            QFAIL("no error");
        } catch (const converter::ConversionError& error) {
            QCOMPARE(error.message(), message);
        }
        // The window starts in the single mode, so a folder that is refused must not have switched
        // it.
        QVERIFY(!window.is_batch_mode());
        QVERIFY(window.input_folder_edit->text().isEmpty());
        QVERIFY(window.cover_edit->text().isEmpty());
    }

    void thousands_of_files_load_their_folder()
    {
        TempFolder folder;
        QList<QUrl> urls;
        for (int index = 0; index < 3000; ++index) {
            // Pads the number to four digits, so index 7 gives track0007.mp3.
            const QString path =
                folder.file(QStringLiteral("Many/track%1.mp3").arg(index, 4, 10, QLatin1Char('0')));
            // Opening a file does not create its folder, so this is done once, before the first
            // file.
            if (index == 0)
                QDir().mkpath(QFileInfo(path).path());
            // The files stay empty, and each one is closed when its loop turn ends, so 3000 open
            // files do not pile up.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            urls.append(QUrl::fromLocalFile(path));
        }
        // One link that is not a local file must not stop the other items from counting as MP3s of
        // one folder.
        urls.append(QUrl(QStringLiteral("ftp://example.com/x.mp3")));
        MainWindow window;
        const DropResult result = drag_and_drop(window, urls);
        QVERIFY(result.drop_accepted);
        QVERIFY(window.is_batch_mode());
        QCOMPARE(window.input_folder_edit->text(),
                 gui::windows_display_path(converter::absolute_path(folder.file(QStringLiteral("Many")))));
    }

    void drops_are_refused_while_a_conversion_runs()
    {
        MainWindow window;
        QThread running;
        running.start();
        // The window takes a running worker thread as the sign of a conversion. This thread only
        // runs an idle event loop and converts nothing.
        window.worker_thread = &running;
        const DropResult result = drag_and_drop(window, {url_of(QStringLiteral("A/one.mp3"))});
        // The pointer is cleared and the thread stopped before the checks. A failing check leaves
        // the function, and destroying a QThread that still runs aborts the program.
        window.worker_thread = nullptr;
        running.quit();
        running.wait();
        QVERIFY(!result.enter_accepted);
        QVERIFY(!result.drop_accepted);
        QVERIFY(window.mp3_edit->text().isEmpty());
    }
};

QTEST_MAIN(DropTest)
#include "drop_test.moc"
