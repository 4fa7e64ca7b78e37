#include "engine/app_paths.h"
#include "engine/work_area.h"
#include "jobs/conversion_worker.h"
#include "jobs/log_location.h"
#include "support/damaged_pictures.h"
#include "support/fixtures.h"
#include "support/tagging.h"
#include "window/main_window.h"
#include "window_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QThread>
#include <QtTest>

using gui::MainWindow;
using testing_support::TempFolder;
using window_testing::ModalAnswerer;
using window_testing::wait_for;

namespace {

// The full question that the cancel button asks. It mentions batch conversion although these tests
// convert one song, because the text is the same for both modes.
const QString CANCEL_QUESTION =
    QStringLiteral("現在の変換を停止しますか？\n\n一括変換の場合、すでに完了したMP4は残し、"
                   "現在変換中の未完成MP4と残りの処理を中止します。");

#ifdef Q_OS_WIN
// The same stand-ins as steps of the stand-in program: Windows runs no shell script.
const char* const SLOW_FFMPEG = "write part\nsleep 30000\n";
// Writes no output at all; its stderr text must turn up in the error box and in the log.
const char* const FAILING_FFMPEG = "stderr boom: broken stream\nexit 1\n";
// The 500 is in milliseconds, the same half second as in the shell variant. It leaves a test time
// to open the cancel question while the conversion is still running.
const QByteArray QUICK_FFMPEG = "sleep 500\nwrite tiny-mp4\nexit 0\n";

// Callers hand the returned path, not the one they passed in, to the FFmpeg override, so both
// platform variants can be used alike.
QString write_script(const QString& path, const QByteArray& body)
{
    return testing_support::write_stand_in_ffmpeg(path, body);
}
#else
// Stand-ins for FFmpeg. The slow one starts its output (the last argument) and then waits; exec
// makes the termination reach the process that the engine started.
const char* const SLOW_FFMPEG = "#!/bin/sh\nfor last; do :; done\nprintf part > \"$last\"\nexec sleep 30\n";
// Leaves without writing an output; its stderr text must turn up in the error box and in the log.
const char* const FAILING_FFMPEG = "#!/bin/sh\necho 'boom: broken stream' >&2\nexit 1\n";
// Writes its last argument (the output) after a short while and succeeds.
const QByteArray QUICK_FFMPEG = "#!/bin/sh\nsleep 0.5\nfor last; do :; done\n" +
                                testing_support::write_tiny_mp4_command("\"$last\"") + "\nexit 0\n";

// The permissions come after the write because the file must exist by then. Without the execute
// right the script could not be started as a program.
QString write_script(const QString& path, const QByteArray& body)
{
    testing_support::write_bytes(path, body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}
#endif

// Full paths of the logs, sorted by name. A folder that does not exist gives an empty list, so
// tests can use this to show that nothing was logged.
QStringList log_files(const QString& folder)
{
    QStringList paths;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name))
        paths.append(QDir(folder).filePath(name));
    return paths;
}

// Skips the first three bytes of the file before decoding, then splits at the log's line end. A
// line end at the very end of the file yields an empty last element.
QStringList log_lines(const QString& path)
{
    return QString::fromUtf8(testing_support::read_bytes(path).mid(3)).split(window_testing::LOG_LINE_END);
}

// The details part of a log (after "【詳細】"), without the final empty line.
QString log_details(const QString& path)
{
    const QStringList lines = log_lines(path);
    // Skips the 17 lines up to the details and the empty last element, 18 in all. A log that
    // splits into 22 elements therefore gives 22 - 18 = 4 lines, numbers 17 to 20. They are joined
    // with a plain line feed, whatever line end the log uses.
    return lines.mid(17, lines.size() - 18).join(QLatin1Char('\n'));
}

// True once the window has released both the thread and the worker; one of them alone would mean
// that a conversion is still being wound up.
bool idle(const MainWindow& window)
{
    return !window.worker_thread && !window.worker;
}

} // namespace

// The tests share the members at the end: one sample MP3 for the whole run, and a folder with
// paths that init() renews for each test and each data row.
class SingleConversionTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        window_testing::isolate_test_environment();
        // Copied once and kept untouched; every test works on its own copy, since some of them
        // rewrite or strip the tags.
        QVERIFY(testing_support::copy_sample_mp3(sample_.file(QStringLiteral("sample.mp3"))));
    }

    void init()
    {
        folder_ = std::make_unique<TempFolder>();
        // Must come before a conversion starts, so that its log lands in this test's folder and
        // the counts of log files start from zero.
        gui::set_log_folder_for_testing(folder_->file(QStringLiteral("logs")));
        // Japanese characters and a blank in the name send such paths through the window, the
        // worker, FFmpeg and the log in every test.
        mp3_ = folder_->file(QStringLiteral("in/夜明け Song.mp3"));
        cover_ = folder_->file(QStringLiteral("in/front.png"));
        output_ = folder_->file(QStringLiteral("out/夜明け Song_FHD.mp4"));
        // QFile::copy() does not create folders, so the target folder has to be there first.
        QVERIFY(QDir().mkpath(QFileInfo(mp3_).path()));
        QVERIFY(QFile::copy(sample_.file(QStringLiteral("sample.mp3")), mp3_));
        QVERIFY(testing_support::write_picture(cover_, 64, 48));
        // These three texts are what the log details of a successful conversion are expected to
        // repeat.
        testing_support::Id3Tag tag;
        tag.title = {QStringLiteral("夜明け")};
        tag.artist = {QStringLiteral("Artist A")};
        tag.album = {QStringLiteral("Album B")};
        QVERIFY(testing_support::write_id3v2_tag(mp3_, tag));
    }

    // Runs after a failed test too, so an override cannot leak into the next one. Empty strings
    // switch the FFmpeg and log overrides off, and the settings are cleared because closing a
    // window or ending the session saves them. The folder goes last, after nothing points into it
    // any more.
    void cleanup()
    {
        converter::set_ffmpeg_executable_for_testing(QString());
        gui::set_log_folder_for_testing(QString());
        QSettings(QStringLiteral("Brelmoth"), QStringLiteral("Kovalin")).clear();
        folder_.reset();
    }

    void successful_conversion_with_real_ffmpeg()
    {
        MainWindow window;
        fill_fields(window);
        ModalAnswerer answerer;
        // Queued before the click, because the report box opens by itself while the test is
        // waiting.
        answerer.click(QMessageBox::Ok);
        // The click returns as soon as the conversion has been started, which lets the checks
        // below see the running state.
        window.convert_button->click();

        // Running: inputs locked, the log folder and the cancel button usable, a busy bar.
        QVERIFY(window.is_conversion_running());
        QVERIFY(!window.convert_button->isEnabled());
        QVERIFY(!window.mp3_edit->isEnabled());
        QVERIFY(window.log_folder_button->isEnabled());
        QVERIFY(!window.cancel_button->isHidden());
        QVERIFY(window.cancel_button->isEnabled());
        // A QProgressBar whose minimum and maximum are both 0 shows activity without a percentage.
        QCOMPARE(window.progress_bar->maximum(), 0);

        QVERIFY(wait_for([&] { return idle(window); }, 120000));
        // Waited for separately: idle() speaks only of the thread and the worker, not of whether
        // the report box has been answered.
        QVERIFY(answerer.wait_until_answered());
        const QStringList logs = log_files(folder_->file(QStringLiteral("logs")));
        QCOMPARE(logs.size(), 1);
        QCOMPARE(answerer.seen().size(), size_t(1));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("変換完了"));
        QCOMPARE(answerer.seen()[0].icon, QMessageBox::Information);
        // Both paths are filled in by a single arg() call, so a percent sign followed by a digit
        // in the first path would not be taken for a placeholder.
        QCOMPARE(answerer.seen()[0].text,
                 QStringLiteral("FHD（1920×1080）のMP4を作成しました。\n\n%1\n\n変換ログ：\n%2")
                     .arg(gui::windows_display_path(output_), gui::windows_display_path(logs[0])));

        // The log has a fixed layout, so its entries are addressed by line number: 3 is the
        // result, 7 the mode, 8 the size, 11 the MP3 and 14 the output. The details begin at 17.
        const QStringList lines = log_lines(logs[0]);
        QCOMPARE(lines[3], QStringLiteral("結果：成功"));
        QCOMPARE(lines[7], QStringLiteral("変換モード：1曲変換"));
        QCOMPARE(lines[8], QStringLiteral("出力サイズ：FHD"));
        QCOMPARE(lines[11], gui::windows_display_path(mp3_));
        QCOMPARE(lines[14], gui::windows_display_path(output_));
        QCOMPARE(log_details(logs[0]),
                 QStringLiteral("タイトル：夜明け\nアーティスト：Artist A\nアルバム：Album B\n作成MP4：%1")
                     .arg(gui::windows_display_path(output_)));

        QVERIFY(QFileInfo(output_).size() > 0);
        // The bar has left its busy state and stands at 1 of 1, hence the 100%.
        QCOMPARE(window.progress_bar->maximum(), 1);
        QCOMPARE(window.progress_bar->value(), 1);
        QCOMPARE(window.progress_bar->text(), QStringLiteral("100%"));
        QVERIFY(window.convert_button->isEnabled());
        QVERIFY(window.mp3_edit->isEnabled());
        QVERIFY(window.cancel_button->isHidden());
        // The work area beside the output is gone and the default one is current again.
        QVERIFY(!QFileInfo::exists(folder_->file(QStringLiteral("out/temp"))));
        QCOMPARE(converter::temp_dir(), converter::fallback_temp_dir());
        // Nothing but the finished MP4 may be left beside it, neither an unfinished video nor any
        // other file.
        QCOMPARE(QDir(folder_->file(QStringLiteral("out"))).entryList(QDir::Files),
                 QStringList({QFileInfo(output_).fileName()}));
    }

    // The log of a song tagged in a code page, or with UTF-8 in Latin-1 fields, names its texts
    // as the tagger wrote them.
    void legacy_tags_reach_the_log_data()
    {
        QTest::addColumn<QByteArray>("code_page");
        // The texts are in the order title, artist, album, which the test pairs with the frame
        // names by position.
        QTest::addColumn<QStringList>("texts");
        // This row puts UTF-8 bytes into frames that are declared as Latin-1.
        QTest::newRow("UTF-8") << QByteArray("UTF-8")
                               << QStringList{QStringLiteral("テスト"), QStringLiteral("Ángel Parra"),
                                              QStringLiteral("Déjà Vu")};
        QTest::newRow("Windows-1251") << QByteArray("windows-1251")
                                      << QStringList{QStringLiteral("Группа крови"), QStringLiteral("Кино"),
                                                     QStringLiteral("Группа крови")};
        QTest::newRow("EUC-KR") << QByteArray("windows-949")
                                << QStringList{QStringLiteral("사랑했지만"), QStringLiteral("김광석"),
                                               QStringLiteral("김광석 다시부르기")};
    }

    void legacy_tags_reach_the_log()
    {
        QFETCH(QByteArray, code_page);
        QFETCH(QStringList, texts);
        testing_support::Id3Tag tag;
        // Writes an ID3v2.3 tag, where TIT2, TPE1 and TALB hold the title, the lead artist and the
        // album.
        tag.version = 3;
        const char* const frames[] = {"TIT2", "TPE1", "TALB"};
        // Each text is encoded in the row's code page and stored as raw bytes under a Latin-1
        // label, so the reader has to find out the real encoding by itself.
        for (qsizetype i = 0; i < texts.size(); ++i)
            tag.raw_latin1_frames.append(
                {frames[i], testing_support::legacy_bytes(texts[i], code_page.constData())});
        // Takes the place of the tag from init(), whose texts must not appear in the log.
        QVERIFY(testing_support::write_id3v2_tag(mp3_, tag));
        converter::set_ffmpeg_executable_for_testing(
            write_script(folder_->file(QStringLiteral("quick.sh")), QUICK_FFMPEG));

        MainWindow window;
        fill_fields(window);
        ModalAnswerer answerer;
        answerer.click(QMessageBox::Ok);
        window.convert_button->click();
        QVERIFY(wait_for([&] { return idle(window); }, 30000));
        QVERIFY(answerer.wait_until_answered());
        QCOMPARE(answerer.seen().back().title, QStringLiteral("変換完了"));
        const QStringList logs = log_files(folder_->file(QStringLiteral("logs")));
        QCOMPARE(logs.size(), 1);
        // The tag texts are compared character by character. Filling all four values in with one
        // arg() call keeps a percent sign in a text from being taken for a placeholder.
        QCOMPARE(log_details(logs[0]),
                 QStringLiteral("タイトル：%1\nアーティスト：%2\nアルバム：%3\n作成MP4：%4")
                     .arg(texts[0], texts[1], texts[2], gui::windows_display_path(output_)));
    }

    void existing_output_answered_no_starts_nothing()
    {
        QVERIFY(testing_support::write_bytes(output_, "old"));
        MainWindow window;
        fill_fields(window);
        ModalAnswerer answerer;
        // The overwrite question is asked inside the click itself, so the answer has to be queued
        // already and no waiting is needed afterwards.
        answerer.click(QMessageBox::No);
        window.convert_button->click();

        QCOMPARE(answerer.seen().size(), size_t(1));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("既存MP4の上書き確認"));
        QCOMPARE(answerer.seen()[0].icon, QMessageBox::Warning);
        QCOMPARE(answerer.seen()[0].text,
                 QStringLiteral("保存先に同じ名前のMP4がすでに存在します。\n\n%1\n\n"
                                "上書きすると、変換が正常完了した時点で既存MP4と置き換わります。\n"
                                "キャンセルや変換失敗の場合は既存MP4を保護します。\n\n上書きしますか？")
                     .arg(gui::windows_display_path(output_)));
        // Declining must leave the window as if nothing had been pressed: no worker, no cancel
        // button, no log, and the old bytes still in place.
        QVERIFY(idle(window));
        QVERIFY(window.convert_button->isEnabled());
        QVERIFY(window.cancel_button->isHidden());
        QVERIFY(log_files(folder_->file(QStringLiteral("logs"))).isEmpty());
        QCOMPARE(testing_support::read_bytes(output_), QByteArray("old"));
    }

    void cancel_no_then_yes_keeps_the_existing_mp4()
    {
        // Any content will do; the bytes only have to differ from what a conversion would write,
        // so that a replacement shows.
        QVERIFY(testing_support::write_bytes(output_, "old"));
        converter::set_ffmpeg_executable_for_testing(
            write_script(folder_->file(QStringLiteral("slow.sh")), SLOW_FFMPEG));
        MainWindow window;
        fill_fields(window);
        ModalAnswerer answerer;
        answerer.click(QMessageBox::Yes); // overwrite
        window.convert_button->click();
        QVERIFY(window.is_conversion_running());
        // Wait until FFmpeg runs, so that the cancellation stops a running process.
        QVERIFY(wait_for([&] { return QFileInfo::exists(converting_path()); }, 30000));

        // First the question is declined, which must not disturb the conversion.
        answerer.click(QMessageBox::No);
        window.cancel_button->click();
        QCOMPARE(answerer.seen().size(), size_t(2));
        QCOMPARE(answerer.seen()[1].title, QStringLiteral("変換のキャンセル"));
        QCOMPARE(answerer.seen()[1].text, CANCEL_QUESTION);
        QVERIFY(window.cancel_button->isEnabled());
        // Lets the event loop run for a while, so that a cancellation sent by mistake would have
        // time to end the conversion before the next check.
        QTest::qWait(300);
        QVERIFY(window.is_conversion_running());

        answerer.click(QMessageBox::Yes);
        answerer.click(QMessageBox::Ok); // the cancellation report
        window.cancel_button->click();
        // After Yes the button stays visible but disabled until the worker has ended, so the
        // cancellation cannot be asked for twice.
        QVERIFY(!window.cancel_button->isEnabled());
        QVERIFY(!window.cancel_button->isHidden());
        QVERIFY(wait_for([&] { return idle(window); }, 30000));
        QVERIFY(answerer.wait_until_answered());

        const QStringList logs = log_files(folder_->file(QStringLiteral("logs")));
        QCOMPARE(logs.size(), 1);
        // Four boxes in all: the overwrite question, the declined and the accepted cancel
        // question, and the report at index 3.
        QCOMPARE(answerer.seen().size(), size_t(4));
        QCOMPARE(answerer.seen()[3].title, QStringLiteral("キャンセル完了"));
        QCOMPARE(answerer.seen()[3].text,
                 QStringLiteral("変換をキャンセルしました。\n\n未完成のMP4は削除しました。\n\n変換ログ：\n%1")
                     .arg(gui::windows_display_path(logs[0])));
        QCOMPARE(log_lines(logs[0])[3], QStringLiteral("結果：キャンセル"));
        QCOMPARE(log_details(logs[0]),
                 QStringLiteral("ユーザー操作により変換を中止しました。\n未完成MP4は削除しました。"));
        // Out of the busy state but empty, 0 of 1, with a word in place of the percentage.
        QCOMPARE(window.progress_bar->maximum(), 1);
        QCOMPARE(window.progress_bar->value(), 0);
        QCOMPARE(window.progress_bar->text(), QStringLiteral("キャンセル"));
        // Although overwriting was agreed to, the old MP4 is replaced only by a conversion that
        // succeeds.
        QCOMPARE(testing_support::read_bytes(output_), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(converting_path()));
        QVERIFY(window.cancel_button->isHidden());
        // Enabled again while hidden, ready for the next conversion to show it.
        QVERIFY(window.cancel_button->isEnabled());

        // The next conversion succeeds and ends with a full bar again.
        converter::set_ffmpeg_executable_for_testing(
            write_script(folder_->file(QStringLiteral("quick.sh")), QUICK_FFMPEG));
        // The old MP4 is still there, so the overwrite question comes up again before the report.
        answerer.click(QMessageBox::Yes);
        answerer.click(QMessageBox::Ok);
        window.convert_button->click();
        QVERIFY(wait_for([&] { return idle(window); }, 30000));
        QVERIFY(answerer.wait_until_answered());
        QCOMPARE(answerer.seen().back().title, QStringLiteral("変換完了"));
        QCOMPARE(window.progress_bar->text(), QStringLiteral("100%"));
        QCOMPARE(testing_support::read_bytes(output_), testing_support::tiny_mp4());
    }

    // Another program holds the unfinished video open past every wait (here the test seam refuses
    // its removal): the message and the log name it instead of claiming it was removed.
    void cancel_names_an_unfinished_mp4_that_stays()
    {
        converter::set_ffmpeg_executable_for_testing(
            write_script(folder_->file(QStringLiteral("slow.sh")), SLOW_FFMPEG));
        const QString video = converting_path();
        // Refuses this one path and removes every other file as usual. The lambda refers to the
        // local variable video, so it must be taken out again before this function ends.
        converter::set_file_removal_for_testing(
            [&](const QString& path) { return path != video && QFile::remove(path); });
        MainWindow window;
        fill_fields(window);
        ModalAnswerer answerer;
        // No answer is queued for this click: the output does not exist yet, so there is no
        // overwrite question.
        window.convert_button->click();
        QVERIFY(wait_for([&] { return QFileInfo::exists(video); }, 30000));
        answerer.click(QMessageBox::Yes);
        answerer.click(QMessageBox::Ok);
        window.cancel_button->click();
        QVERIFY(wait_for([&] { return idle(window); }, 30000));
        QVERIFY(answerer.wait_until_answered());
        // From here on removal works again, which stands for the other program letting go of the
        // file.
        converter::set_file_removal_for_testing({});

        // The same note, path included, is expected in the box and in the log.
        const QString note = QStringLiteral("未完成のMP4を削除できませんでした。ほかのプログラムが使用している可能性があります。\n") +
                             gui::windows_display_path(video);
        const QStringList logs = log_files(folder_->file(QStringLiteral("logs")));
        QCOMPARE(logs.size(), 1);
        QCOMPARE(answerer.seen().back().title, QStringLiteral("キャンセル完了"));
        QCOMPARE(answerer.seen().back().text, QStringLiteral("変換をキャンセルしました。\n\n%1\n\n変換ログ：\n%2")
                                                  .arg(note, gui::windows_display_path(logs[0])));
        QCOMPARE(log_details(logs[0]), QStringLiteral("ユーザー操作により変換を中止しました。\n") + note);
        // Once the other program let go, a later clean-up of that work area takes it.
        QVERIFY(QFileInfo::exists(video));
        // The work area beside the output is no longer the current one after the conversion, so it
        // has to be selected again before the clean-up can reach the file.
        converter::set_temp_directory(QFileInfo(output_).path());
        converter::cleanup_temp_files();
        QVERIFY(!QFileInfo::exists(video));
    }

    // The session ends while a conversion runs: it is cancelled and waited for before the answer,
    // logged without a box, the work area is cleaned and the settings are saved; the window stays.
    void session_end_cancels_cleans_up_and_saves()
    {
        converter::set_ffmpeg_executable_for_testing(
            write_script(folder_->file(QStringLiteral("slow.sh")), SLOW_FFMPEG));
        MainWindow window;
        // Shown so that the later visibility check can tell whether ending the session closed the
        // window.
        window.show();
        fill_fields(window);
        ModalAnswerer answerer;
        window.convert_button->click();
        QVERIFY(wait_for([&] { return QFileInfo::exists(converting_path()); }, 30000));

        // Returns only after the conversion has ended, which is why idle() is checked right away
        // without waiting.
        window.end_session();
        QVERIFY(idle(window));
        // No answers were queued, and none may be needed: a box would hold up the end of the
        // session.
        QVERIFY(answerer.seen().empty());
        const QStringList logs = log_files(folder_->file(QStringLiteral("logs")));
        QCOMPARE(logs.size(), 1);
        QCOMPARE(log_lines(logs[0])[3], QStringLiteral("結果：キャンセル"));
        QVERIFY(!QFileInfo::exists(folder_->file(QStringLiteral("out/temp"))));
        QVERIFY(!QFileInfo::exists(output_));
        // Read through a new QSettings object, so the check covers what was saved and not what the
        // window's fields hold.
        QCOMPARE(QSettings(QStringLiteral("Brelmoth"), QStringLiteral("Kovalin"))
                     .value(QStringLiteral("single_mp3_file"))
                     .toString(),
                 mp3_);
        QVERIFY(window.isVisible());
        QVERIFY(window.convert_button->isEnabled());

        // Should the session go on after all, outcomes are shown again.
        converter::set_ffmpeg_executable_for_testing(
            write_script(folder_->file(QStringLiteral("quick.sh")), QUICK_FFMPEG));
        answerer.click(QMessageBox::Ok);
        window.convert_button->click();
        QVERIFY(wait_for([&] { return idle(window); }, 30000));
        QVERIFY(answerer.wait_until_answered());
        QCOMPARE(answerer.seen().back().title, QStringLiteral("変換完了"));
    }

    void failed_conversion_data()
    {
        QTest::addColumn<bool>("log_writable");
        QTest::newRow("log written") << true;
        QTest::newRow("log folder cannot be created") << false;
    }

    void failed_conversion()
    {
        QFETCH(bool, log_writable);
        if (!log_writable) {
            // A regular file where a folder is needed: "blocker/logs" can then not be created,
            // without relying on access rights.
            QVERIFY(testing_support::write_bytes(folder_->file(QStringLiteral("blocker")), "x"));
            gui::set_log_folder_for_testing(folder_->file(QStringLiteral("blocker/logs")));
        }
        converter::set_ffmpeg_executable_for_testing(
            write_script(folder_->file(QStringLiteral("failing.sh")), FAILING_FFMPEG));
        MainWindow window;
        fill_fields(window);
        ModalAnswerer answerer;
        answerer.click(QMessageBox::Ok);
        window.convert_button->click();
        QVERIFY(wait_for([&] { return idle(window); }, 30000));
        QVERIFY(answerer.wait_until_answered());

        const QString message = QStringLiteral("MP4変換に失敗しました。\n\nboom: broken stream");
        const QStringList logs = log_files(folder_->file(QStringLiteral("logs")));
        QCOMPARE(logs.size(), log_writable ? 1 : 0);
        // The end of the box depends on the log: its path if it was written, otherwise a sentence
        // saying that it could not be saved.
        const QString ending =
            log_writable
                ? QStringLiteral("\n\n【変換ログ】\n%1").arg(gui::windows_display_path(logs.value(0)))
                : QStringLiteral("\n\n変換ログは保存できませんでした。");
        QCOMPARE(answerer.seen().size(), size_t(1));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("変換エラー"));
        QCOMPARE(answerer.seen()[0].icon, QMessageBox::Critical);
        QCOMPARE(answerer.seen()[0].text,
                 QStringLiteral("変換を完了できませんでした。\n\n【エラー内容】\n%1").arg(message) + ending);
        // Only then is there a logs[0] to read.
        if (log_writable) {
            QCOMPARE(log_lines(logs[0])[3], QStringLiteral("結果：失敗"));
            QCOMPARE(log_details(logs[0]), message);
        }
        // A failure leaves the bar at 1 of 1, whereas a cancellation leaves it at 0 of 1.
        QCOMPARE(window.progress_bar->maximum(), 1);
        QCOMPARE(window.progress_bar->value(), 1);
        QVERIFY(window.convert_button->isEnabled());
        QVERIFY(!QFileInfo::exists(output_));
        QVERIFY(!QFileInfo::exists(folder_->file(QStringLiteral("out/temp"))));
    }

    void damaged_cover_is_refused_before_ffmpeg()
    {
        // With the real FFmpeg, which would loop over this picture until the window was killed.
        QVERIFY(testing_support::write_bytes(cover_, testing_support::damaged_pictures().front().bytes));
        MainWindow window;
        fill_fields(window);
        ModalAnswerer answerer;
        answerer.click(QMessageBox::Ok);
        window.convert_button->click();
        QVERIFY(wait_for([&] { return idle(window); }, 30000));
        QVERIFY(answerer.wait_until_answered());

        QCOMPARE(answerer.seen().size(), size_t(1));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("変換エラー"));
        // Only the beginning is compared, because further details follow the fixed part of the
        // message.
        QVERIFY(answerer.seen()[0].text.startsWith(QStringLiteral(
            "変換を完了できませんでした。\n\n【エラー内容】\n"
            "ジャケット画像を読み込めませんでした。\n画像ファイルが壊れているか、大きすぎます。\n\n")));
        QVERIFY(!QFileInfo::exists(output_));
        QVERIFY(!QFileInfo::exists(converting_path()));
        QVERIFY(!QFileInfo::exists(folder_->file(QStringLiteral("out/temp"))));
    }

    void success_without_a_log_names_no_log()
    {
        QVERIFY(testing_support::write_bytes(folder_->file(QStringLiteral("blocker")), "x"));
        gui::set_log_folder_for_testing(folder_->file(QStringLiteral("blocker/logs")));
        converter::set_ffmpeg_executable_for_testing(
            write_script(folder_->file(QStringLiteral("quick.sh")), QUICK_FFMPEG));
        MainWindow window;
        // Chosen before the fields are filled. The output field then receives a name ending in
        // _FHD, yet the file must be saved for the chosen profile.
        window.sd_radio->setChecked(true);
        fill_fields(window);
        ModalAnswerer answerer;
        answerer.click(QMessageBox::Ok);
        window.convert_button->click();
        QVERIFY(wait_for([&] { return idle(window); }, 30000));
        QVERIFY(answerer.wait_until_answered());
        // The _FHD ending from init() is expected to have become _SD.
        const QString sd_output = folder_->file(QStringLiteral("out/夜明け Song_SD.mp4"));
        // Compared in full, so a line about a log, even an empty one, would make the test fail.
        QCOMPARE(answerer.seen()[0].text, QStringLiteral("SD（720×480）のMP4を作成しました。\n\n%1")
                                              .arg(gui::windows_display_path(sd_output)));
    }

    void start_refused_at_validation_data()
    {
        // expected_prefix holds only the start of the message, since the system's own wording may
        // follow.
        QTest::addColumn<QString>("mp3");
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QString>("expected_prefix");

        // With both fields empty, the missing MP3 is what gets reported.
        QTest::newRow("no MP3") << QString() << QString() << "MP3ファイルを選択してください。";
        // The picture search in a folder that does not exist fails with a general error.
        QTest::newRow("unlistable MP3 folder") << "/no/such/folder/Song.mp3"
                                               << "MP3内の埋め込み画像を使用"
                                               << "FileSystemError: ";
    }

    void start_refused_at_validation()
    {
        QFETCH(QString, mp3);
        QFETCH(QString, cover);
        QFETCH(QString, expected_prefix);

        MainWindow window;
        window.mp3_edit->setText(mp3);
        window.cover_edit->setText(cover);
        window.output_edit->setText(output_);
        ModalAnswerer answerer;
        answerer.click(QMessageBox::Ok);
        // Validation happens inside the click, so the box has been seen and answered by the time
        // it returns.
        window.convert_button->click();
        QCOMPARE(answerer.seen().size(), size_t(1));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("入力内容を確認してください"));
        QCOMPARE(answerer.seen()[0].icon, QMessageBox::Warning);
        // Prints the whole message on failure, which a bare comparison of the beginning would not
        // show.
        QVERIFY2(answerer.seen()[0].text.startsWith(expected_prefix), qPrintable(answerer.seen()[0].text));
        // A refused start creates neither a worker nor a log and leaves the button ready for
        // another try.
        QVERIFY(idle(window));
        QVERIFY(window.convert_button->isEnabled());
        QVERIFY(log_files(folder_->file(QStringLiteral("logs"))).isEmpty());
    }

    void declined_standard_cover_returns_silently()
    {
        // Together with the emptied cover field below, this leaves the song without a picture, so
        // the window has to ask about the standard one.
        QVERIFY(testing_support::strip_tags(mp3_));
        MainWindow window;
        fill_fields(window);
        window.cover_edit->clear();
        ModalAnswerer answerer;
        answerer.click(QMessageBox::No);
        window.convert_button->click();
        // Gives a second box or a started conversion time to appear; the count below would then no
        // longer be one.
        QTest::qWait(100);
        QCOMPARE(answerer.seen().size(), size_t(1));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("ジャケット画像がありません"));
        QVERIFY(idle(window));
        QVERIFY(log_files(folder_->file(QStringLiteral("logs"))).isEmpty());
    }

    void closing_is_refused_while_converting()
    {
        converter::set_ffmpeg_executable_for_testing(
            write_script(folder_->file(QStringLiteral("slow.sh")), SLOW_FFMPEG));
        MainWindow window;
        window.show();
        fill_fields(window);
        ModalAnswerer answerer;
        window.convert_button->click();
        QVERIFY(window.is_conversion_running());

        // Answers the notice that close() opens. The close is refused, so close() returns false
        // and the window stays.
        answerer.click(QMessageBox::Ok);
        QVERIFY(!window.close());
        QCOMPARE(answerer.seen().size(), size_t(1));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("変換中です"));
        QCOMPARE(answerer.seen()[0].text, QStringLiteral("変換が完了してから終了してください。"));
        QVERIFY(window.isVisible());

        // The conversion is cancelled to get out of the running state: Yes for the question, Ok
        // for the report.
        answerer.click(QMessageBox::Yes);
        answerer.click(QMessageBox::Ok);
        window.cancel_button->click();
        QVERIFY(wait_for([&] { return idle(window); }, 30000));
        QVERIFY(answerer.wait_until_answered());

        // The same call now succeeds, as nothing is running any more.
        QVERIFY(window.close());
        QVERIFY(!window.isVisible());
        // The settings were saved on the way out.
        QCOMPARE(QSettings(QStringLiteral("Brelmoth"), QStringLiteral("Kovalin"))
                     .value(QStringLiteral("single_mp3_file"))
                     .toString(),
                 mp3_);
    }

    void conversion_ending_while_the_cancel_question_is_open()
    {
        converter::set_ffmpeg_executable_for_testing(
            write_script(folder_->file(QStringLiteral("quick.sh")), QUICK_FFMPEG));
        MainWindow window;
        fill_fields(window);
        window.convert_button->click();
        // A QPointer turns null when its object is deleted, which lets the end of the test check
        // that the worker was released.
        const QPointer<gui::CancellableWorker> first_worker = window.worker;
        QVERIFY(first_worker);

        // Leave the question open until the conversion has reported and ended, then say Yes.
        QPointer<QMessageBox> question;
        ModalAnswerer answerer;
        // Only notes which box was opened and leaves it unanswered, so the question stays open
        // while the conversion goes on. The next queued answer then goes to the next box.
        answerer.add([&](QWidget* widget) { question = qobject_cast<QMessageBox*>(widget); });
        answerer.click(QMessageBox::Ok); // the success report, shown over the question
        QTimer yes_later;
        // Presses Yes only when everything has settled: the success report has been answered, the
        // window has released the worker, and the question is again the topmost modal box.
        connect(&yes_later, &QTimer::timeout, [&] {
            if (question && answerer.pending() == 0 && idle(window) &&
                QApplication::activeModalWidget() == question)
                question->button(QMessageBox::Yes)->click();
        });
        // Started before the click, because the click does not return until the question has been
        // answered; the timer fires in the event loop of the open box.
        yes_later.start(20);
        window.cancel_button->click();
        yes_later.stop();

        QCOMPARE(answerer.seen().size(), size_t(2));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("変換のキャンセル"));
        QCOMPARE(answerer.seen()[1].title, QStringLiteral("変換完了"));
        // A late Yes finds no conversion to cancel. It must leave the window idle, the button
        // hidden but enabled, and the bar at 100% instead of marking it as cancelled.
        QVERIFY(idle(window));
        QVERIFY(window.cancel_button->isHidden());
        QVERIFY(window.cancel_button->isEnabled());
        QCOMPARE(window.progress_bar->text(), QStringLiteral("100%"));
        // The worker was released on this thread once its run had ended.
        QVERIFY(wait_for([&] { return first_worker.isNull(); }, 5000));
    }

    void controls_switched_together_data()
    {
        QTest::addColumn<bool>("automatic_output");
        QTest::newRow("output folder chosen by hand") << false;
        QTest::newRow("output folder made automatically") << true;
    }

    void controls_switched_together()
    {
        QFETCH(bool, automatic_output);
        MainWindow window;
        window.auto_output_checkbox->setChecked(automatic_output);
        // Everything that is locked during a conversion, whatever the settings. The output folder
        // button is left out because its state also depends on the automatic folder, so it is
        // checked separately.
        const QList<QWidget*> controls = {
            window.single_mode_radio,
            window.batch_mode_radio,
            window.mp3_edit,
            window.cover_edit,
            window.output_edit,
            window.mp3_button,
            window.cover_button,
            window.output_button,
            window.input_folder_edit,
            window.output_folder_edit,
            window.input_folder_button,
            window.auto_output_checkbox,
            window.fhd_radio,
            window.sd_radio,
            window.preview_button,
            window.convert_button,
        };

        window.set_controls_enabled(false);
        for (QWidget* control : controls)
            QVERIFY(!control->isEnabled());
        QVERIFY(!window.output_folder_button->isEnabled());
        // These must stay usable during a conversion: the log folder, the cancel button and the
        // menus.
        QVERIFY(window.log_folder_button->isEnabled());
        QVERIFY(window.cancel_button->isEnabled());
        QVERIFY(window.menuBar()->isEnabled());
        for (QAction* action : window.menuBar()->actions())
            QVERIFY(action->isEnabled());

        window.set_controls_enabled(true);
        for (QWidget* control : controls)
            QVERIFY(control->isEnabled());
        // Unlocking must not simply enable everything: with the automatic folder this button stays
        // disabled, without it the button comes back.
        QCOMPARE(window.output_folder_button->isEnabled(), !automatic_output);
    }

    void worker_reports_one_outcome_then_finished_data()
    {
        // Rows carry a name instead of paths, because the folder of a test is not known while the
        // rows are made.
        QTest::addColumn<QString>("case_name");
        QTest::addColumn<QStringList>("expected");

        // The expected entries are beginnings of what is recorded, in the order of the signals;
        // finished comes last in each row.
        QTest::newRow("missing MP3") << "missing"
                                     << QStringList({QStringLiteral("failed:MP3ファイルが見つかりません。"),
                                                     QStringLiteral("finished")});
        QTest::newRow("cancelled before the run")
            << "cancelled" << QStringList({QStringLiteral("cancelled"), QStringLiteral("finished")});
        QTest::newRow("general error")
            << "general"
            << QStringList({QStringLiteral("failed:予期しないエラーが発生しました。\n\nFileSystemError: "),
                            QStringLiteral("finished")});
    }

    void worker_reports_one_outcome_then_finished()
    {
        QFETCH(QString, case_name);
        QFETCH(QStringList, expected);

        QString mp3 = mp3_;
        QString output = output_;
        // Only the path is changed; no file of that name is ever created.
        if (case_name == QLatin1String("missing"))
            mp3 = folder_->file(QStringLiteral("in/none.mp3"));
        if (case_name == QLatin1String("general")) {
            // The work area cannot be made under a regular file.
            QVERIFY(testing_support::write_bytes(folder_->file(QStringLiteral("blocker")), "x"));
            output = folder_->file(QStringLiteral("blocker/out/Song_FHD.mp4"));
        }
        // Used without a thread: run() is called directly below, so the lambdas are called one
        // after another on this thread and seen keeps the order of the signals.
        gui::ConversionWorker worker(mp3, cover_, output, QStringLiteral("FHD"));
        QStringList seen;
        connect(&worker, &gui::ConversionWorker::completed,
                [&](const QString&, const QString&, const QString&, const QString&, const QString&) {
                    seen.append(QStringLiteral("completed"));
                });
        connect(&worker, &gui::ConversionWorker::failed,
                [&](const QString& message) { seen.append(QStringLiteral("failed:") + message); });
        connect(&worker, &gui::ConversionWorker::cancelled, [&](const QStringList& left_behind) {
            seen.append(QStringLiteral("cancelled") + left_behind.join(QLatin1Char(' ')));
        });
        connect(&worker, &gui::ConversionWorker::finished, [&] { seen.append(QStringLiteral("finished")); });
        // Requested before run(), which must still report the cancellation and then finish, rather
        // than end without a word.
        if (case_name == QLatin1String("cancelled"))
            worker.request_cancel();
        worker.run();
        // No window is involved here, so the test clears the work area itself.
        converter::cleanup_temp_files();

        // Compared first because a failed comparison leaves the function; the loop can then index
        // both lists safely.
        QCOMPARE(seen.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(seen[i].startsWith(expected[i]), qPrintable(seen[i]));
    }

private:
    // Enters the paths from init() as a user would type them. Tests that need another value change
    // the field afterwards.
    void fill_fields(MainWindow& window)
    {
        window.mp3_edit->setText(mp3_);
        window.cover_edit->setText(cover_);
        window.output_edit->setText(output_);
    }

    QString converting_path() const
    {
        return testing_support::unfinished_video(QFileInfo(output_).path(), mp3_);
    }

    // Lives as long as the test object, while folder_ below is replaced for each test.
    TempFolder sample_;
    std::unique_ptr<TempFolder> folder_;
    // These three paths lie inside folder_ and are valid only between init() and cleanup(). No
    // file exists at output_ until a test or a conversion writes one.
    QString mp3_;
    QString cover_;
    QString output_;
};

// The tests need a widget application and its event loop, which the generated main() sets up.
QTEST_MAIN(SingleConversionTest)
#include "single_conversion_test.moc"
