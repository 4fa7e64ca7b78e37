// The batch page's album video: the check box, and one video of the input folder made through the
// batch's questions, progress and outcome. Also the album worker's cancellation.

#include "engine/app_paths.h"
#include "engine/work_area.h"
#include "jobs/album_conversion_worker.h"
#include "jobs/album_texts.h"
#include "jobs/display_path.h"
#include "jobs/log_location.h"
#include "support/fixtures.h"
#include "support/tagging.h"
#include "window/main_window.h"
#include "window_test_support.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QtTest>

using gui::MainWindow;
using window_testing::ModalAnswerer;

namespace {

// Compared letter for letter with the label, so a new wording in the window has to be entered here
// too.
const QString ALBUM_BOX_TEXT = QStringLiteral("アルバムを1本の動画にまとめる（チャプター付き）");

// What a message box showed, recorded when it is answered.
struct Box {
    // Plain copies, so a test can compare them after the box has closed, whatever has become of
    // the widget.
    QString title;
    QString text;
    QString informative_text;
    QStringList buttons;
};

// An answer that records the box and clicks the button with the given text.
ModalAnswerer::Answer record_and_click(QList<Box>& boxes, const QString& button_text)
{
    // The list is held by reference and has to outlive the answerer, which is why the tests
    // declare it first. The button text is copied, because the caller's string may be a temporary
    // that is gone when the box appears.
    return [&boxes, button_text](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // In a lambda QVERIFY leaves only the lambda. The failure is recorded, but the test
        // function itself goes on.
        QVERIFY(box);
        Box seen{box->windowTitle(), box->text(), box->informativeText(), {}};
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            seen.buttons.append(button->text());
            if (button->text() == button_text)
                chosen = button;
        }
        // Recorded before the button is checked, so the box is still in the list when no button
        // has the expected text.
        boxes.append(seen);
        QVERIFY2(chosen, qPrintable(button_text));
        chosen->click();
    };
}

QString yes()
{
    // Asks a box that is never shown for its label, so the expected text follows the translation
    // and style in force instead of a fixed word.
    return QMessageBox(QMessageBox::Question, {}, {}, QMessageBox::Yes).button(QMessageBox::Yes)->text();
}

QString no()
{
    return QMessageBox(QMessageBox::Question, {}, {}, QMessageBox::No).button(QMessageBox::No)->text();
}

QStringList files_under(const QString& folder)
{
    QStringList found;
    // Hidden files count too, so a leftover with a leading dot would be noticed. Folders are not
    // listed: an empty one goes unseen, and a missing root gives an empty list.
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(folder).relativeFilePath(it.next());
    // QDirIterator promises no order, and the tests compare whole lists.
    found.sort();
    return found;
}

bool is_idle(const MainWindow& window)
{
    // The tests wait for this after the last box, since answering the box alone doesn't show that
    // the worker and its thread are gone.
    return window.worker.isNull() && window.worker_thread.isNull();
}

} // namespace

class AlbumVideoTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        window_testing::isolate_test_environment();
        // logs_ exists from the construction of the test object, so the folder is there before the
        // first window can write a log.
        gui::set_log_folder_for_testing(logs_.path());
    }

    // Done while logs_ still exists, because its folder is removed together with the test object.
    void cleanupTestCase() { gui::set_log_folder_for_testing({}); }

    // Qt Test calls this before each test function, so a temp directory set up for one test isn't
    // carried into the next.
    void init() { converter::reset_temp_directory(); }

    // Three windows live one after another, and each leaves its state to the next through the
    // stored settings: off at first, then on, then off again. The test ends with the setting off.
    void the_check_box_is_under_the_output_settings_off_and_remembered()
    {
        {
            MainWindow window;
            QCOMPARE(window.album_video_checkbox->text(), ALBUM_BOX_TEXT);
            QVERIFY(!window.album_video_checkbox->isChecked());
            // In the batch group, on the row after the output folder.
            auto* group = qobject_cast<QGroupBox*>(window.album_video_checkbox->parentWidget());
            QVERIFY(group);
            QCOMPARE(group->title(), QStringLiteral("一括変換"));
            auto* form = qobject_cast<QFormLayout*>(group->layout());
            QVERIFY(form);
            int album_row = -1;
            int output_row = -1;
            QFormLayout::ItemRole role;
            form->getWidgetPosition(window.album_video_checkbox, &album_row, &role);
            // The edit sits inside a container widget, and the form layout knows only that
            // container, so the row is looked up by the parent.
            form->getWidgetPosition(window.output_folder_edit->parentWidget(), &output_row, &role);
            QCOMPARE(album_row, output_row + 1);

            window.set_controls_enabled(false);
            QVERIFY(!window.album_video_checkbox->isEnabled());
            window.set_controls_enabled(true);
            QVERIFY(window.album_video_checkbox->isEnabled());

            window.album_video_checkbox->setChecked(true);
            window.save_settings();
        }
        // Read through a separate QSettings object, which checks the stored key itself and not
        // just that the window can read back what it wrote.
        QCOMPARE(
            QSettings(QStringLiteral("Brelmoth"), QStringLiteral("Kovalin")).value("album_video").toBool(),
            true);
        {
            MainWindow restored;
            QVERIFY(restored.album_video_checkbox->isChecked());
            restored.album_video_checkbox->setChecked(false);
            restored.save_settings();
        }
        // Shows that switching off is stored as well. A window that saved only the checked state
        // would come up checked here.
        MainWindow again;
        QVERIFY(!again.album_video_checkbox->isChecked());
    }

    void the_start_button_makes_one_album_video_of_the_input_folder()
    {
#ifdef Q_OS_WIN
        QSKIP("the prebuilt SDK's ffmpeg.exe has no raw float sound");
#endif
        testing_support::TempFolder root;
        // The folder's name returns in the name of the video and as the first line of the track
        // list.
        const QString input = root.file("My Album");
        QVERIFY(testing_support::copy_sample_mp3(QDir(input).filePath("01 first.mp3")));
        QVERIFY(testing_support::copy_sample_mp3(QDir(input).filePath("02 second.mp3")));
        // With this picture in the folder no question about a missing cover comes up, so exactly
        // two boxes are expected.
        QVERIFY(testing_support::write_picture(QDir(input).filePath("cover.jpg"), 60, 60));
        const QString output = root.file("out/My Album_album_FHD.mp4");

        MainWindow window;
        window.batch_mode_radio->setChecked(true);
        window.input_folder_edit->setText(input);
        window.output_folder_edit->setText(root.file("out"));
        window.album_video_checkbox->setChecked(true);

        QList<Box> boxes;
        ModalAnswerer answerer;
        // Queued before the click, because a modal box holds click() until it is answered, and in
        // the order in which the boxes appear: the confirmation, then the outcome.
        answerer.add(record_and_click(boxes, yes()));
        answerer.add(record_and_click(boxes, QStringLiteral("閉じる")));
        window.convert_button->click();
        // The second box comes only after a real FFmpeg run, hence the generous two minutes.
        QVERIFY(answerer.wait_until_answered(120000));
        QVERIFY(window_testing::wait_for([&] { return is_idle(window); }));

        QCOMPARE(boxes.size(), 2);
        QCOMPARE(boxes[0].title, QStringLiteral("一括変換の確認"));
        QCOMPARE(boxes[0].text,
                 QStringLiteral("フォルダー内のMP3 2曲を、チャプター付きのアルバム動画1本にまとめます。\n\n"
                                "既存アルバム動画：すべて上書き\n\n出力方法：任意指定\n出力先：\n%1\n\n"
                                "この内容で一括変換を開始しますか？")
                     .arg(gui::windows_display_path(output)));
        QCOMPARE(boxes[1].title, QStringLiteral("一括変換完了"));
        QCOMPARE(boxes[1].text, QStringLiteral("一括変換が終了しました。"));
        QCOMPARE(boxes[1].informative_text, QStringLiteral("変換成功：2曲"));
        QCOMPARE(window.progress_bar->text(), QStringLiteral("100%（2/2曲完了）"));
        QCOMPARE(window.log_mode, QStringLiteral("アルバム動画"));
        QCOMPARE(window.log_output, output);
        // The exact list also shows that no work file of the conversion stayed in the output
        // folder.
        QCOMPARE(files_under(root.file("out")),
                 (QStringList{"My Album_album_FHD.mp4", "My Album_album_FHD_tracklist.txt"}));
        // A sample lasts about one second, so the second song starts at 0:01. The titles expected
        // here are the file names without ".mp3".
        QCOMPARE(
            QString::fromUtf8(testing_support::read_bytes(root.file("out/My Album_album_FHD_tracklist.txt"))),
            QStringLiteral("My Album\n\n0:00 01 first\n0:01 02 second\n"));

        // Again: the existing video is the one question more, with the batch's choices.
        const QByteArray made = testing_support::read_bytes(output);
        // Starts the indexes at 0 again for the second run.
        boxes.clear();
        // One answer more than before: the question about the existing video comes ahead of the
        // confirmation.
        answerer.add(record_and_click(boxes, QStringLiteral("既存アルバム動画をスキップ")));
        answerer.add(record_and_click(boxes, yes()));
        answerer.add(record_and_click(boxes, QStringLiteral("閉じる")));
        window.convert_button->click();
        QVERIFY(answerer.wait_until_answered(120000));
        QVERIFY(window_testing::wait_for([&] { return is_idle(window); }));
        QCOMPARE(boxes.size(), 3);
        QCOMPARE(boxes[0].title, QStringLiteral("既存アルバム動画の処理方法"));
        QCOMPARE(boxes[0].text, QStringLiteral("出力先に同名のアルバム動画が1件あります。"));
        QCOMPARE(boxes[0].informative_text,
                 QStringLiteral("・My Album_album_FHD.mp4\n\n既存アルバム動画をどのように扱いますか？"));
        // The order of a message box's buttons depends on the platform, so both lists are sorted
        // before they are compared.
        boxes[0].buttons.sort();
        QStringList expected_buttons{"すべて上書き", "既存アルバム動画をスキップ", "キャンセル"};
        expected_buttons.sort();
        QCOMPARE(boxes[0].buttons, expected_buttons);
        QVERIFY(boxes[1].text.contains(QStringLiteral("既存アルバム動画：スキップ")));
        QCOMPARE(boxes[2].informative_text, QStringLiteral("変換成功：0曲"));
        // The whole content is compared, since the mere existence of the file wouldn't show that
        // skipping kept the earlier video.
        QCOMPARE(testing_support::read_bytes(output), made);
    }

    void an_album_without_any_picture_asks_for_the_standard_cover()
    {
        testing_support::TempFolder root;
        const QString input = root.file("songs");
        QVERIFY(testing_support::copy_sample_mp3(QDir(input).filePath("a.mp3")));
        // The only song loses its tags and the folder holds no picture, so neither place can offer
        // a cover.
        QVERIFY(testing_support::strip_tags(QDir(input).filePath("a.mp3")));

        MainWindow window;
        window.batch_mode_radio->setChecked(true);
        window.input_folder_edit->setText(input);
        window.output_folder_edit->setText(root.file("out"));
        window.album_video_checkbox->setChecked(true);
        QList<Box> boxes;
        ModalAnswerer answerer;
        answerer.add(record_and_click(boxes, no()));
        window.convert_button->click();
        // No waiting here: the question is asked inside click(), so its answer has been used by
        // the time click() returns.
        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].title, QStringLiteral("ジャケット画像がありません"));
        QVERIFY(is_idle(window));
        // Not even the output folder may exist, so the question has to come before anything is
        // created.
        QVERIFY(!QFileInfo::exists(root.file("out")));
    }

    void a_cancel_in_the_third_song_leaves_nothing_behind()
    {
#ifdef Q_OS_WIN
        QSKIP("the prebuilt SDK's ffmpeg.exe has no raw float sound");
#endif
        testing_support::TempFolder root;
        const QString input = root.file("album");
        // The fourth song makes sure that something is still waiting behind the one being
        // cancelled.
        for (const char* name : {"01.mp3", "02.mp3", "04.mp3"})
            QVERIFY(testing_support::copy_sample_mp3(QDir(input).filePath(QString::fromLatin1(name))));
        // Long enough that the encoding reports from inside it, however fast the machine.
        QVERIFY(testing_support::make_mp3(QDir(input).filePath("03.mp3"), 20.0));
        QVERIFY(testing_support::write_picture(QDir(input).filePath("folder.png"), 40, 40));
        QVERIFY(QDir().mkpath(root.file("out")));

        gui::AlbumRequest request;
        request.input_folder = input;
        request.output_file = root.file("out/album_album_FHD.mp4");
        request.profile_name = QStringLiteral("FHD");
        gui::AlbumConversionWorker worker(request);
        QStringList events;
        QString summary;
        connect(&worker, &gui::AlbumConversionWorker::progress,
                [&](int completed, int total, qint64, qint64, const QString&) {
                    // True from the first report that counts two finished songs, which is when the
                    // third is in hand. Later reports may repeat the request.
                    if (completed >= 2)
                        worker.request_cancel();
                    Q_UNUSED(total);
                });
        connect(&worker, &gui::AlbumConversionWorker::completed, [&] { events << "completed"; });
        connect(&worker, &gui::AlbumConversionWorker::failed,
                [&](const QString& m) { events << "failed " + m; });
        connect(&worker, &gui::AlbumConversionWorker::cancelled,
                [&](int success, int remaining, const QString& text) {
                    events << QStringLiteral("cancelled %1 %2").arg(success).arg(remaining);
                    summary = text;
                });
        connect(&worker, &gui::AlbumConversionWorker::finished, [&] { events << "finished"; });
        // Called directly, without a thread. The connections have no context object, so the
        // lambdas run inside run(), and the events are complete when it returns.
        worker.run();
        // Comes before the folder is listed, so the check sees what is left once the process has
        // cleaned up its work area.
        converter::cleanup_temp_files();

        // Success is 0 although two songs were processed, because the one video they belong to was
        // never finished. The remaining 2 (4 - 2) include the cancelled 03.mp3, and "finished"
        // comes last.
        QCOMPARE(events, (QStringList{"cancelled 0 2", "finished"}));
        QCOMPARE(summary, QStringLiteral("アルバム動画の作成をキャンセルしました。\n\n処理済み：2/4曲\n"
                                         "キャンセルした曲：03.mp3\n未処理：2曲"));
        QCOMPARE(files_under(root.file("out")), QStringList());
        // The songs and the picture have to survive a cancel untouched in number and name.
        QCOMPARE(files_under(input), (QStringList{"01.mp3", "02.mp3", "03.mp3", "04.mp3", "folder.png"}));
    }

    // A video that another program held open is named in the box, the log and the command-line
    // tool's report (the summary), and nothing claims it removed.
    void a_cancelled_album_names_the_unfinished_video_that_stayed()
    {
        const QString video = QStringLiteral("/music/out/temp/process_x_1/ffmpeg_1.mp4");
        // With 1 of 3 songs done, 2 remain, the cancelled b.mp3 among them. The video's path is
        // only text here; no such file is needed.
        const QString summary = gui::cancelled_album_summary(1, 3, QStringLiteral("/music/b.mp3"), {video});
        QCOMPARE(summary, QStringLiteral("アルバム動画の作成をキャンセルしました。\n\n処理済み：1/3曲\n"
                                         "キャンセルした曲：b.mp3\n未処理：2曲\n\n"
                                         "未完成のMP4を削除できませんでした。ほかのプログラムが使用している可能性が"
                                         "あります。\n") +
                              gui::windows_display_path(video));
        // The first round has no leftover, and the box has to say that the unfinished video was
        // removed. The second passes a leftover, and the box has to name it and must not say so.
        for (const bool held : {false, true}) {
            MainWindow window;
            QList<Box> boxes;
            ModalAnswerer answerer;
            answerer.add(record_and_click(boxes, QStringLiteral("OK")));
            // The window's handler is called by hand, so no conversion runs. It returns only after
            // its box is answered, which lets the next line check pending() without waiting.
            window.album_conversion_cancelled(0, 2, held ? summary : gui::cancelled_album_summary(1, 3, {}),
                                              held ? QStringList{video} : QStringList());
            QCOMPARE(answerer.pending(), 0);
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].text.contains(QStringLiteral("削除しました")), !held);
            QCOMPARE(boxes[0].text.contains(gui::windows_display_path(video)), held);
        }
    }

private:
    // A member, so one log folder serves every test function of the object.
    QTemporaryDir logs_;
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included below,
// after the definition.
QTEST_MAIN(AlbumVideoTest)
#include "album_video_test.moc"
