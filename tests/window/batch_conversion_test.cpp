/*
 * Drives a real main window through whole batch conversions and compares its message boxes,
 * progress bar, output files and logs with exact expected texts. Each test builds folders of
 * songs, sets the window's fields, queues answers in a ModalAnswerer and then clicks the convert
 * button, so the answers must be in place before the click. The early boxes are answered while
 * that click is still being handled; the conversion then runs on a worker thread, and tests that
 * start one wait for both the answers and an idle window. Apart from the last test, those that
 * convert put a FakeFfmpeg in place first. All tests share one temporary log folder, so log checks
 * compare counts before and after.
 */
#include "batch_test_support.h"
#include "jobs/log_location.h"
#include "window/main_window.h"
#include "window_test_support.h"

#include "engine/app_paths.h"
#include "engine/work_area.h"
#include "support/fixtures.h"
#include "support/tagging.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

using batch_testing::FakeFfmpeg;
using gui::MainWindow;
using window_testing::ModalAnswerer;

namespace {

// Box titles are compared as whole strings and in order, which shows both which boxes appeared and
// that no other came between them.
const QString INPUT_PROBLEM = QStringLiteral("入力内容を確認してください");
const QString STANDARD_QUESTION = QStringLiteral("ジャケット画像がないMP3があります");
const QString OVERWRITE_QUESTION = QStringLiteral("既存MP4の処理方法");
const QString FINAL_QUESTION = QStringLiteral("一括変換の確認");
const QString COMPLETED_TITLE = QStringLiteral("一括変換完了");
const QString DETAILS_TITLE = QStringLiteral("一括変換 - 結果の詳細");
const QString CANCELLED_TITLE = QStringLiteral("一括変換をキャンセルしました");

// The match is exact and includes the mnemonic ampersand, so the standard buttons are asked for as
// "&Yes" and "&No". The search covers nested children too, and the result is null when no button
// carries the text.
QAbstractButton* button_with_text(QWidget* widget, const QString& text)
{
    for (QAbstractButton* button : widget->findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// What a message box showed beyond its title and text, recorded by an answer.
struct BoxDetails {
    QString text;
    QString informative_text;
    QStringList buttons;
    QList<QMessageBox::ButtonRole> roles;
    QString default_button;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// An answer that records the box and clicks the button with the given text.
ModalAnswerer::Answer record_and_click(BoxDetails& details, const QString& button_text)
{
    // The details are captured by reference and filled when the box appears, so the BoxDetails
    // must outlive the answerer's use of it. The button text is copied, since callers pass
    // temporaries.
    return [&details, button_text](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // QVERIFY leaves the enclosing function with a plain return, which is why this lambda
        // returns nothing and reports its results through the captured details.
        QVERIFY(box);
        details.text = box->text();
        details.informative_text = box->informativeText();
        details.icon = box->icon();
        // A box without a default button is recorded as an empty string.
        details.default_button = box->defaultButton() ? box->defaultButton()->text() : QString();
        // Texts and roles are appended in the same pass, so an index found in one list is valid in
        // the other. The overwrite test relies on this to look up a role by button text.
        for (QAbstractButton* button : box->buttons()) {
            details.buttons.append(button->text());
            details.roles.append(box->buttonRole(button));
        }
        // The click comes last because it closes the box; everything worth checking has to be read
        // before it.
        QAbstractButton* button = button_with_text(box, button_text);
        QVERIFY2(button, qPrintable(button_text));
        button->click();
    };
}

// The titles keep the order in which the boxes were seen, so a comparison also checks the
// sequence.
QStringList titles(const ModalAnswerer& answerer)
{
    QStringList list;
    for (const window_testing::SeenBox& box : answerer.seen())
        list.append(box.title);
    return list;
}

// A batch counts as over only when the worker and its thread are both gone. Tests wait for this
// before reading final results and before their local window is destroyed.
bool is_idle(const MainWindow& window)
{
    return window.worker.isNull() && window.worker_thread.isNull();
}

} // namespace

class BatchConversionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before any window exists, so that logs go to the temporary folder and the counts
    // taken by log_count() see only what this test class caused.
    void initTestCase()
    {
        window_testing::isolate_test_environment();
        gui::set_log_folder_for_testing(logs_.path());
    }

    // The override is cleared while logs_ still exists; the folder itself goes away with the test
    // object.
    void cleanupTestCase() { gui::set_log_folder_for_testing({}); }

    // Runs before every test function and every data row. The cancel test sets the temp directory
    // to an output folder of its own, and this keeps such a setting from reaching the next test.
    void init() { converter::reset_temp_directory(); }

    // Each row gives only the beginning of the message, because the check uses startsWith and the
    // rest may vary.
    void problems_before_the_start_are_shown_and_start_nothing_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("message_start");
        QTest::newRow("no input folder")
            << "no input" << QStringLiteral("入力フォルダーを選択してください。");
        QTest::newRow("no output folder")
            << "no output" << QStringLiteral("出力フォルダーを選択してください。");
        QTest::newRow("input folder missing")
            << "missing" << QStringLiteral("入力フォルダーが見つかりません。");
        QTest::newRow("no MP3") << "pictures only"
                                << QStringLiteral("入力フォルダーにMP3ファイルがありません。");
        QTest::newRow("no FFmpeg") << "no ffmpeg" << QStringLiteral("同梱されているffmpeg");
    }

    // Starts from a setup that would convert and breaks exactly one thing per row, so the single
    // box seen can be traced to that one cause. Afterwards nothing may have changed: no worker, no
    // new log, no output folder.
    void problems_before_the_start_are_shown_and_start_nothing()
    {
        QFETCH(QString, situation);
        QFETCH(QString, message_start);
        FakeFfmpeg ffmpeg;
        testing_support::TempFolder root;
        QVERIFY(batch_testing::make_songs(root.file("songs"), {"a"}));
        QVERIFY(testing_support::write_picture(root.file("pictures/a.png"), 10, 10));

        MainWindow window;
        window.batch_mode_radio->setChecked(true);
        window.input_folder_edit->setText(root.file("songs"));
        window.output_folder_edit->setText(root.file("out"));
        // The FFmpeg row must override the path here, after FakeFfmpeg was constructed, or the
        // fake would still be found.
        if (situation == "no input")
            window.input_folder_edit->clear();
        else if (situation == "no output")
            window.output_folder_edit->clear();
        else if (situation == "missing")
            window.input_folder_edit->setText(root.file("missing"));
        else if (situation == "pictures only")
            window.input_folder_edit->setText(root.file("pictures"));
        else if (situation == "no ffmpeg")
            converter::set_ffmpeg_executable_for_testing(root.file("missing/ffmpeg"));
        // Earlier rows and tests may have left logs in the shared folder, so only the difference
        // counts, not an expected number.
        const int logs_before = log_count();

        ModalAnswerer answerer;
        // Queued before the click, because a modal box keeps click() from returning until it is
        // answered.
        answerer.click(QMessageBox::Ok);
        window.convert_button->click();

        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(titles(answerer), QStringList{INPUT_PROBLEM});
        QCOMPARE(answerer.seen().front().icon, QMessageBox::Warning);
        QVERIFY2(answerer.seen().front().text.startsWith(message_start),
                 qPrintable(answerer.seen().front().text));
        QVERIFY(is_idle(window));
        QVERIFY(window.convert_button->isEnabled());
        QVERIFY(window.cancel_button->isHidden());
        QCOMPARE(log_count(), logs_before);
        QVERIFY(!QFileInfo::exists(root.file("out")));
    }

    // The rows sit around the limit of ten listed names: with ten all are listed, with twelve a
    // line for the remaining two is added. The empty button text in the first row means that no
    // box is expected.
    void the_overwrite_question_lists_ten_names_data()
    {
        QTest::addColumn<int>("existing");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none exists: no question") << 0 << ""
                                                  << "overwrite_all";
        QTest::newRow("ten, skip") << 10 << "既存MP4をスキップ"
                                   << "skip_existing";
        QTest::newRow("twelve, overwrite") << 12 << "すべて上書き"
                                           << "overwrite_all";
        QTest::newRow("twelve, cancel") << 12 << "キャンセル"
                                        << "cancel";
    }

    // Calls the question directly instead of starting a batch, so its returned string can be
    // compared for each button.
    void the_overwrite_question_lists_ten_names()
    {
        QFETCH(int, existing);
        QFETCH(QString, button);
        QFETCH(QString, expected);
        FakeFfmpeg ffmpeg;
        testing_support::TempFolder input;
        testing_support::TempFolder output;
        QStringList names;
        // Numbers are padded to two digits, song01 to song12, so sorting by name gives the same
        // order as the list and the first ten names are predictable.
        for (int i = 1; i <= 12; ++i)
            names.append(QStringLiteral("song%1").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(batch_testing::make_songs(input.path(), names));
        // Only the first rows of names get an old video. The _FHD ending fits a window whose
        // resolution was left untouched.
        for (int i = 0; i < existing; ++i)
            QVERIFY(testing_support::write_bytes(output.file(names[i] + "_FHD.mp4"), "old"));

        MainWindow window;
        ModalAnswerer answerer;
        BoxDetails box;
        if (!button.isEmpty())
            answerer.add(record_and_click(box, button));
        QCOMPARE(window.confirm_batch_overwrite(input.path(), output.path()), expected);
        QCOMPARE(answerer.pending(), 0);
        // Without existing videos the function answers "overwrite_all" by itself, and there is no
        // recorded box to compare.
        if (existing == 0) {
            QVERIFY(answerer.seen().empty());
            return;
        }

        QCOMPARE(titles(answerer), QStringList{OVERWRITE_QUESTION});
        QCOMPARE(box.icon, QMessageBox::Warning);
        QCOMPARE(box.text, QStringLiteral("出力先に同名のMP4が%1件あります。").arg(existing));
        QStringList lines;
        // With twelve existing videos this builds song01 to song10 and then a line saying 2 more;
        // with exactly ten the extra line is left out.
        for (int i = 0; i < 10; ++i)
            lines.append(QStringLiteral("・%1_FHD.mp4").arg(names[i]));
        if (existing > 10)
            lines.append(QStringLiteral("ほか%1件").arg(existing - 10));
        QCOMPARE(box.informative_text,
                 lines.join('\n') + QStringLiteral("\n\n既存MP4をどのように扱いますか？"));
        QCOMPARE(box.buttons.size(), 3);
        QVERIFY(box.buttons.contains(QStringLiteral("すべて上書き")));
        QCOMPARE(box.roles.at(box.buttons.indexOf(QStringLiteral("すべて上書き"))), QMessageBox::AcceptRole);
        QCOMPARE(box.roles.at(box.buttons.indexOf(QStringLiteral("既存MP4をスキップ"))),
                 QMessageBox::ActionRole);
        QCOMPARE(box.roles.at(box.buttons.indexOf(QStringLiteral("キャンセル"))), QMessageBox::RejectRole);
        // Skipping is the default, so pressing Enter without reading cannot overwrite a video.
        QCOMPARE(box.default_button, QStringLiteral("既存MP4をスキップ"));
    }

    // Escape has to act as a cancel: the batch ends without a second box, without a log and with
    // the old video unchanged.
    void escape_on_the_overwrite_question_stops_without_a_word()
    {
        FakeFfmpeg ffmpeg;
        testing_support::TempFolder input;
        testing_support::TempFolder output;
        QVERIFY(batch_testing::make_songs(input.path(), {"a", "b"}));
        QVERIFY(testing_support::write_bytes(output.file("a_FHD.mp4"), "old"));
        MainWindow window;
        window.batch_mode_radio->setChecked(true);
        window.input_folder_edit->setText(input.path());
        window.output_folder_edit->setText(output.path());
        const int logs_before = log_count();

        ModalAnswerer answerer;
        answerer.escape();
        window.convert_button->click();

        QCOMPARE(answerer.pending(), 0);
        QCOMPARE(titles(answerer), QStringList{OVERWRITE_QUESTION});
        // Runs the event loop briefly, so that a box or worker start that had merely been queued
        // would show up in the checks below.
        QTest::qWait(100);
        QCOMPARE(static_cast<int>(answerer.seen().size()), 1);
        QVERIFY(is_idle(window));
        QVERIFY(window.convert_button->isEnabled());
        QCOMPARE(log_count(), logs_before);
        QCOMPARE(testing_support::read_bytes(output.file("a_FHD.mp4")), QByteArray("old"));
    }

    void progress_texts_data()
    {
        QTest::addColumn<int>("completed");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        // Percentages are cut, not rounded: 2 of 3 is 66.67 and must read 66%.
        QTest::newRow("first song running") << 0 << 3 << "0%（0/3曲完了）";
        QTest::newRow("one done") << 1 << 3 << "33%（1/3曲完了）";
        QTest::newRow("two done, rounded down") << 2 << 3 << "66%（2/3曲完了）";
        QTest::newRow("all done") << 3 << 3 << "100%（3/3曲完了）";
    }

    void progress_texts()
    {
        QFETCH(int, completed);
        QFETCH(int, total);
        QFETCH(QString, text);
        MainWindow window;
        window.update_batch_progress(completed, total);
        // The bar counts songs rather than percent, so its maximum is the total and the percentage
        // exists only in the text.
        QCOMPARE(window.progress_bar->maximum(), total);
        QCOMPARE(window.progress_bar->value(), completed);
        QCOMPARE(window.progress_bar->text(), text);
    }

    // Follows the longest path through the boxes: two songs with pictures are converted, one
    // without is skipped by answering No, and the result is then opened in the details window. The
    // same summary must appear there and in the log.
    void a_batch_with_songs_lacking_pictures_reports_problems_and_details()
    {
        FakeFfmpeg ffmpeg;
        testing_support::TempFolder root;
        const QString input = root.file("Drive");
        QVERIFY(batch_testing::make_songs(input, {"a", "b"}));
        // Passing false leaves x without a picture, which makes it the one song the first question
        // is about.
        QVERIFY(batch_testing::make_songs(input, {"x"}, false));
        MainWindow window;
        window.batch_mode_radio->setChecked(true);
        window.auto_output_checkbox->setChecked(true);
        // The trailing slash must not affect the generated output folder, which is expected beside
        // the input as Drive_MP4.
        window.input_folder_edit->setText(input + "/");

        ModalAnswerer answerer;
        BoxDetails standard_box;
        BoxDetails final_box;
        BoxDetails completed_box;
        QString details_text;
        // Answers are used up in the order they are added, so this order must match the expected
        // sequence of titles below.
        answerer.add(record_and_click(standard_box, QStringLiteral("&No")));
        answerer.add(record_and_click(final_box, QStringLiteral("&Yes")));
        answerer.add(record_and_click(completed_box, QStringLiteral("結果の詳細を表示")));
        // The details window is read through its text field, so record_and_click, which insists on
        // a QMessageBox, does not fit here. The text is copied out before closing because the
        // dialog may not outlive the click.
        answerer.add([&details_text](QWidget* dialog) {
            auto* text_edit = dialog->findChild<QTextEdit*>();
            QVERIFY(text_edit && text_edit->isReadOnly());
            details_text = text_edit->toPlainText();
            button_with_text(dialog, QStringLiteral("閉じる"))->click();
        });
        window.convert_button->click();
        // When click() returns, both questions are answered and the batch is under way. These
        // checks must come before the waiting, which lets the batch finish.
        QVERIFY(!is_idle(window));
        QVERIFY(!window.convert_button->isEnabled());
        QVERIFY(!window.cancel_button->isHidden());
        QVERIFY(answerer.wait_until_answered());
        // The last box being answered does not mean the thread has ended, so idleness is awaited
        // separately.
        QVERIFY(window_testing::wait_for([&] { return is_idle(window); }));

        QCOMPARE(titles(answerer),
                 (QStringList{STANDARD_QUESTION, FINAL_QUESTION, COMPLETED_TITLE, DETAILS_TITLE}));
        QCOMPARE(
            standard_box.text,
            QStringLiteral("ジャケット画像がないMP3が1曲あります。\n\n標準画像を使用して変換しますか？\n\n"
                           "Yes：画像のない曲を標準画像で変換\nNo：画像のない曲をスキップ"));
        QCOMPARE(standard_box.default_button, QStringLiteral("&Yes"));
        const QString output = root.file("Drive_MP4");
        QCOMPARE(final_box.text,
                 QStringLiteral(
                     "個別ジャケットを優先し、同名画像がない曲には共通・埋め込みジャケットを使用します。\n\n"
                     "既存MP4：すべて上書き\n\n出力方法：自動生成\n出力先：\n%1\n\n"
                     "この内容で一括変換を開始しますか？")
                     .arg(gui::windows_display_path(output)));
        QCOMPARE(final_box.default_button, QStringLiteral("&No"));
        // One skipped song without a picture is enough to turn the result from information into a
        // warning.
        QCOMPARE(completed_box.icon, QMessageBox::Warning);
        QCOMPARE(completed_box.text, QStringLiteral("一括変換が終了しました。"));
        QCOMPARE(completed_box.informative_text, QStringLiteral("変換成功：2曲\n問題・スキップ等：1曲"));
        QCOMPARE(completed_box.default_button, QStringLiteral("閉じる"));

        const QString summary =
            QStringLiteral("変換成功：2曲\n既存MP4をスキップ：0曲\n個別ジャケット使用：2曲\n"
                           "共通ジャケット使用：0曲\n埋め込みジャケット使用：0曲\n"
                           "標準ジャケット使用：0曲\n画像なしでスキップ：1曲\n変換エラー：0曲\n\n"
                           "画像が見つからなかったMP3：\n・x.mp3");
        QVERIFY2(details_text.startsWith(summary + QStringLiteral("\n\n変換ログ：\n")),
                 qPrintable(details_text));
        // The log path is the last line of the details, so the section after the final line break
        // is the whole path.
        const QString log_path = details_text.section('\n', -1);
        QVERIFY(QFileInfo::exists(log_path));
        // The log uses its own line ending; it is turned into plain line breaks so the multi-line
        // summary can be searched for as one string.
        const QString log = QString::fromUtf8(testing_support::read_bytes(log_path))
                                .replace(window_testing::LOG_LINE_END, QStringLiteral("\n"));
        QVERIFY(log.contains(QStringLiteral("結果：完了（問題あり）")));
        QVERIFY(log.contains(QStringLiteral("変換モード：一括変換")));
        QVERIFY(log.contains(summary));

        // The total is 2, not 3: a song dropped by the No answer never enters the count.
        QCOMPARE(window.progress_bar->text(), QStringLiteral("100%（2/2曲完了）"));
        QVERIFY(QFileInfo::exists(output + "/a_FHD.mp4"));
        QVERIFY(QFileInfo::exists(output + "/b_FHD.mp4"));
        QVERIFY(!QFileInfo::exists(output + "/x_FHD.mp4"));
        QVERIFY(window.convert_button->isEnabled());
        QVERIFY(window.cancel_button->isHidden());
        // The convert button is back, but this one stays disabled because automatic output is
        // still ticked.
        QVERIFY(!window.output_folder_button->isEnabled());
    }

    // Counterpart to the test above: skipping videos that already exist was the user's choice, so
    // it must not count as a problem.
    void a_batch_that_skips_every_existing_output_has_no_problem()
    {
        FakeFfmpeg ffmpeg;
        testing_support::TempFolder input;
        testing_support::TempFolder output;
        QVERIFY(batch_testing::make_songs(input.path(), {"a", "b"}));
        for (const char* name : {"a_SD.mp4", "b_SD.mp4"})
            QVERIFY(testing_support::write_bytes(output.file(name), "old"));
        MainWindow window;
        window.batch_mode_radio->setChecked(true);
        // The resolution decides the ending of the output name, so the old files only match as
        // existing videos when SD is chosen.
        window.sd_radio->setChecked(true);
        window.input_folder_edit->setText(input.path());
        window.output_folder_edit->setText(output.path());

        ModalAnswerer answerer;
        BoxDetails overwrite_box;
        BoxDetails final_box;
        BoxDetails completed_box;
        answerer.add(record_and_click(overwrite_box, QStringLiteral("既存MP4をスキップ")));
        answerer.add(record_and_click(final_box, QStringLiteral("&Yes")));
        answerer.add(record_and_click(completed_box, QStringLiteral("閉じる")));
        window.convert_button->click();
        QVERIFY(answerer.wait_until_answered());
        QVERIFY(window_testing::wait_for([&] { return is_idle(window); }));

        QCOMPARE(titles(answerer), (QStringList{OVERWRITE_QUESTION, FINAL_QUESTION, COMPLETED_TITLE}));
        QVERIFY(final_box.text.contains(QStringLiteral("\n\n既存MP4：スキップ\n\n出力方法：任意指定\n")));
        QCOMPARE(completed_box.icon, QMessageBox::Information);
        // No line about problems or skips follows, although both songs were skipped.
        QCOMPARE(completed_box.informative_text, QStringLiteral("変換成功：0曲"));
        // Skipped songs count as completed, so the bar still reaches the end with nothing
        // converted.
        QCOMPARE(window.progress_bar->text(), QStringLiteral("100%（2/2曲完了）"));
        for (const char* name : {"a_SD.mp4", "b_SD.mp4"})
            QCOMPARE(testing_support::read_bytes(output.file(name)), QByteArray("old"));
    }

    // Covers an error that ends the batch as a whole, before any song count reached the bar.
    void a_batch_that_fails_before_its_first_song_leaves_an_empty_bar()
    {
        FakeFfmpeg ffmpeg;
        testing_support::TempFolder root;
        QVERIFY(batch_testing::make_songs(root.file("songs"), {"a"}));
        QVERIFY(testing_support::write_bytes(root.file("a file"), "not a folder"));
        MainWindow window;
        window.batch_mode_radio->setChecked(true);
        window.input_folder_edit->setText(root.file("songs"));
        // The output folder would lie below a plain file, so it cannot be created. The failure
        // comes only after the final question, which is why Yes is queued before the OK for the
        // error box.
        window.output_folder_edit->setText(root.file("a file/out"));

        ModalAnswerer answerer;
        answerer.click(QMessageBox::Yes);
        answerer.click(QMessageBox::Ok);
        window.convert_button->click();
        QVERIFY(answerer.wait_until_answered());
        QVERIFY(window_testing::wait_for([&] { return is_idle(window); }));

        QCOMPARE(titles(answerer), (QStringList{FINAL_QUESTION, QStringLiteral("変換エラー")}));
        QVERIFY(answerer.seen().back().text.contains(
            QStringLiteral("一括変換中に予期しないエラーが発生しました。")));
        // A total of zero must still give a readable text, 0% with 0 of 0 songs, so the percentage
        // cannot simply be divided by the total.
        QCOMPARE(window.progress_bar->text(), QStringLiteral("0%（0/0曲完了）"));
        QVERIFY(window.convert_button->isEnabled());
    }

    void a_cancelled_batch_keeps_finished_videos_and_says_so_data()
    {
        QTest::addColumn<bool>("video_held");
        QTest::newRow("unfinished video removed") << false;
        // Another program holds it open past every wait (the test seam refuses its removal).
        QTest::newRow("unfinished video held open") << true;
    }

    // Cancels during the second of three songs. The first video must stay, the old video of the
    // second must survive, and the third must never be made. The message differs by whether the
    // unfinished video could be removed.
    void a_cancelled_batch_keeps_finished_videos_and_says_so()
    {
        QFETCH(bool, video_held);
        FakeFfmpeg ffmpeg;
        testing_support::TempFolder input;
        testing_support::TempFolder output;
        QVERIFY(batch_testing::make_songs(input.path(), {"a", "b_slow", "c"}));
        // This old video makes the overwrite question appear, and later proves that a cancelled
        // overwrite leaves the earlier file as it was.
        QVERIFY(testing_support::write_bytes(output.file("b_slow_FHD.mp4"), "old"));
        // The path is worked out in advance, so the test can watch for the file to appear and
        // refuse its removal.
        const QString video = testing_support::unfinished_video(output.path(), input.file("b_slow.mp3"));
        // For the held video the function returns false without touching the file; every other
        // path is really removed. It captures a local by reference, so it has to be reset before
        // this test ends.
        if (video_held)
            converter::set_file_removal_for_testing(
                [&](const QString& path) { return path != video && QFile::remove(path); });
        MainWindow window;
        window.batch_mode_radio->setChecked(true);
        window.input_folder_edit->setText(input.path());
        window.output_folder_edit->setText(output.path());

        ModalAnswerer answerer;
        answerer.click_text(QStringLiteral("すべて上書き"));
        answerer.click(QMessageBox::Yes);
        window.convert_button->click();
        QVERIFY(answerer.wait_until_answered());
        // The second song is being encoded, and the bar tells that one of three is done.
        QVERIFY(window_testing::wait_for([&] {
            return QFileInfo::exists(video) && window.progress_bar->text() == QStringLiteral("33%（1/3曲完了）");
        }));

        BoxDetails cancelled_box;
        // The first two answers are already used up; these belong to the question about cancelling
        // and to the closing message.
        answerer.click(QMessageBox::Yes);
        answerer.add(record_and_click(cancelled_box, QStringLiteral("OK")));
        // The click is posted to the event loop instead of made directly, so the question it opens
        // appears while wait_until_answered() is already running.
        QTimer::singleShot(0, window.cancel_button, &QPushButton::click);
        QVERIFY(answerer.wait_until_answered());
        QVERIFY(window_testing::wait_for([&] { return is_idle(window); }));
        // Reset only once the window is idle, since the worker's own clean-up has to meet the
        // refusal.
        converter::set_file_removal_for_testing({});

        // Skips the overwrite and final questions, which were answered before the cancel.
        QCOMPARE(titles(answerer).mid(2), (QStringList{QStringLiteral("変換のキャンセル"), CANCELLED_TITLE}));
        QCOMPARE(cancelled_box.icon, QMessageBox::Information);
        // The cancelled song is counted among the unprocessed ones: 3 songs less 1 finished leaves
        // 2, namely b_slow and c.
        const QString summary = QStringLiteral(
            "一括変換をキャンセルしました。\n\n変換成功：1曲\n処理済み：1/3曲\nキャンセルした曲：b_slow.mp3\n"
            "未処理：2曲");
        const QString held_note = QStringLiteral("\n\n未完成のMP4を削除できませんでした。"
                                                 "ほかのプログラムが使用している可能性があります。\n") +
                                  gui::windows_display_path(video);
        // The note about the held file replaces the sentence saying that the unfinished video was
        // deleted; the two must never appear together.
        const QString expected_start =
            video_held ? summary + held_note + QStringLiteral("\n\nすでに正常変換済みのMP4は残しています。\n\n変換ログ：\n")
                       : summary + QStringLiteral("\n\nすでに正常変換済みのMP4は残しています。\n"
                                                  "未完成のMP4は削除しました。\n\n変換ログ：\n");
        QVERIFY2(cancelled_box.text.startsWith(expected_start), qPrintable(cancelled_box.text));
        const QString log = cancelled_box.text.section('\n', -1);
        QVERIFY(QFileInfo::exists(log));
        // The log holds the summary, which names the video that stayed.
        QString held_note_in_log = held_note.mid(2);
        // The leading blank line is cut off above, and the inner breaks are changed to the log's
        // line ending, because the file is searched here as it was written.
        held_note_in_log.replace(QLatin1Char('\n'), window_testing::LOG_LINE_END);
        QCOMPARE(QString::fromUtf8(testing_support::read_bytes(log)).contains(held_note_in_log), video_held);
        QCOMPARE(window.progress_bar->text(), QStringLiteral("キャンセル"));
        // The text changes to the cancelled state while the value keeps the one finished song.
        QCOMPARE(window.progress_bar->value(), 1);
        QCOMPARE(testing_support::read_bytes(output.file("a_FHD.mp4")), testing_support::tiny_mp4());
        QCOMPARE(testing_support::read_bytes(output.file("b_slow_FHD.mp4")), QByteArray("old"));
        QCOMPARE(QFileInfo::exists(video), video_held);
        QVERIFY(!QFileInfo::exists(output.file("c_FHD.mp4")));
        // Once the other program let go, a later clean-up of that work area takes it.
        converter::set_temp_directory(output.path());
        // In the held row this removes the file only because the refusal was lifted above. In the
        // other row it is already gone, and the check holds as well.
        converter::cleanup_temp_files();
        QVERIFY(testing_support::unfinished_videos(output.path()).isEmpty());
    }

    // The one test that leaves the FFmpeg path alone. Cyrillic, a space and Japanese in the names
    // check that paths survive the trip to a real external program.
    void three_songs_with_the_real_ffmpeg()
    {
        testing_support::TempFolder input;
        testing_support::TempFolder output;
        const QStringList names{"один", "two songs", "三"};
        QVERIFY(batch_testing::make_songs(input.path(), names));
        MainWindow window;
        window.batch_mode_radio->setChecked(true);
        window.sd_radio->setChecked(true);
        window.input_folder_edit->setText(input.path());
        window.output_folder_edit->setText(output.path());

        ModalAnswerer answerer;
        BoxDetails completed_box;
        // Only the final question is expected, as each song has a picture and the output folder is
        // empty.
        answerer.click(QMessageBox::Yes);
        answerer.add(record_and_click(completed_box, QStringLiteral("閉じる")));
        window.convert_button->click();
        // Real encoding takes longer than the fake, so the wait is raised to 120000 ms, two
        // minutes.
        QVERIFY(answerer.wait_until_answered(120000));
        QVERIFY(window_testing::wait_for([&] { return is_idle(window); }));

        QCOMPARE(completed_box.icon, QMessageBox::Information);
        QCOMPARE(completed_box.informative_text, QStringLiteral("変換成功：3曲"));
        QCOMPARE(window.progress_bar->text(), QStringLiteral("100%（3/3曲完了）"));
        QStringList expected;
        for (const QString& name : names)
            expected.append(name + "_SD.mp4");
        // The folder is listed by name, so the expected names need sorting as well. Comparing the
        // full listing also shows that no temporary file or folder was left beside the videos.
        expected.sort();
        QCOMPARE(QDir(output.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
                 expected);
        // A size limit rules out empty or barely started files without depending on the exact
        // bytes an encoder writes.
        for (const QString& name : expected)
            QVERIFY(QFileInfo(output.file(name)).size() > 1000);
    }

private:
    // Reads the folder anew on each call, so a count taken before an action can be compared with
    // one taken after it.
    int log_count() const
    {
        return static_cast<int>(QDir(logs_.path()).entryList({"*.log"}, QDir::Files).size());
    }

    // Lives as long as the test object, so the log folder set in initTestCase() stays valid for
    // all tests and is deleted at the end.
    QTemporaryDir logs_;
};

// Creates the QApplication that the widgets need. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(BatchConversionTest)
#include "batch_conversion_test.moc"
