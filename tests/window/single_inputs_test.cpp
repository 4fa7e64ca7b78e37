/*
 * Drives the single-file inputs of MainWindow as a user would, but by setting line edits and radio
 * buttons directly and then calling the window's own methods. The path under test starts with a
 * chosen MP3 that suggests an output path and a cover, continues with a profile switch that may
 * rename the output, and ends in validate_single_inputs, which returns MP3, cover, output and
 * profile or throws. Validation also moves the process-wide work area, and a chosen output folder
 * is written to QSettings, so both are reset between tests. Tests that can meet a dialog arm a
 * ModalAnswerer before the call that may open it.
 */
#include "engine/app_paths.h"
#include "engine/errors.h"
#include "engine/process_folders.h"
#include "engine/work_area.h"
#include "support/fixtures.h"
#include "support/tagging.h"
#include "window/main_window.h"
#include "window/standard_cover_declined.h"
#include "window_test_support.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

using gui::MainWindow;
using testing_support::TempFolder;

namespace {

// Text the cover field holds in place of a path when the picture comes from the MP3 itself.
// Validation treats it differently from an empty field: with the marker, picture files beside the
// MP3 are searched again, while an empty field skips them.
const QString MARKER = QStringLiteral("MP3内の埋め込み画像を使用");

// Turns a refusal into its message so that a test can compare it as text. The returned values are
// dropped, since only the failure matters here.
QString validation_error(MainWindow& window)
{
    try {
        window.validate_single_inputs();
    } catch (const converter::ConversionError& error) {
        return error.message();
    }
    // A missing refusal comes back as a text no row expects, so it shows up as a mismatch and not
    // as a silent pass.
    return QStringLiteral("(no error)");
}

} // namespace

// QtTest runs the private slots as tests. A slot whose name ends in _data supplies the rows for
// the slot without that ending, and each addColumn name and type must match the QFETCH that reads
// it.
class SingleInputsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this once, before the first test, so no window is built and no setting is
    // touched ahead of the isolation.
    void initTestCase() { window_testing::isolate_test_environment(); }

    // Runs after each data row as well as after each plain test, when the test's local window and
    // folder are already destroyed.
    void cleanup()
    {
        converter::cleanup_temp_files();
        // A folder saved by one test must not reach the next, because rows such as "MP3's own
        // folder" expect that none is remembered. The two names must match those the window saves
        // under.
        QSettings(QStringLiteral("Brelmoth"), QStringLiteral("Kovalin")).clear();
    }

    // The folder is taken from the first source available: the remembered folder, then the folder
    // of the current output field, then the MP3's own. The file name comes from the MP3 and the
    // profile alone. With "/picked" remembered, "/out/Other_FHD.mp4" in the field and
    // "/music/Song.mp3" chosen, the result is "/picked/Song_FHD.mp4".
    void chosen_mp3_fills_the_output_field_data()
    {
        QTest::addColumn<QString>("remembered_folder");
        QTest::addColumn<QString>("output_before");
        QTest::addColumn<bool>("sd");
        QTest::addColumn<QString>("mp3");
        QTest::addColumn<QString>("expected");

        QTest::newRow("MP3's own folder") << QString() << QString() << false << "/music/Song.mp3"
                                          << "/music/Song_FHD.mp4";
        QTest::newRow("SD selected") << QString() << QString() << true << "/music/Song.mp3"
                                     << "/music/Song_SD.mp4";
        QTest::newRow("folder of the output field")
            << QString() << "/out/Other_FHD.mp4" << false << "/music/Song.mp3"
            << "/out/Song_FHD.mp4";
        QTest::newRow("remembered folder wins") << "/picked"
                                                << "/out/Other_FHD.mp4" << false << "/music/Song.mp3"
                                                << "/picked/Song_FHD.mp4";
        QTest::newRow("only the last extension goes") << QString() << QString() << false << "/music/a.b.mp3"
                                                      << "/music/a.b_FHD.mp4";
        QTest::newRow("blanks and non-ASCII kept") << QString() << QString() << true << "/音楽/My Song.mp3"
                                                   << "/音楽/My Song_SD.mp4";
    }

    void chosen_mp3_fills_the_output_field()
    {
        QFETCH(QString, remembered_folder);
        QFETCH(QString, output_before);
        QFETCH(bool, sd);
        QFETCH(QString, mp3);
        QFETCH(QString, expected);

        MainWindow window;
        // An empty column means that no folder is remembered, so the optional is left unset; one
        // holding an empty string would be a different state.
        if (!remembered_folder.isEmpty())
            window.single_output_folder = remembered_folder;
        window.output_edit->setText(output_before);
        // The MP3 field is still empty, so this switch does not touch the output field. The call
        // below then reads the profile and the old output text, which is why both are set first.
        window.sd_radio->setChecked(sd);
        window.apply_selected_mp3(mp3);
        QCOMPARE(window.mp3_edit->text(), gui::windows_display_path(mp3));
        QCOMPARE(window.output_edit->text(), gui::windows_display_path(expected));
    }

    // Picking a folder replaces the whole output path, name included: "/elsewhere/Mine.mp4"
    // becomes "/picked/Song_FHD.mp4", built from the MP3 and not from "Mine".
    void chosen_output_folder_is_remembered_and_saved()
    {
        MainWindow window;
        window.mp3_edit->setText(QStringLiteral("/music/Song.mp3"));
        window.output_edit->setText(QStringLiteral("/elsewhere/Mine.mp4"));
        window.apply_selected_output_folder(QStringLiteral("/picked"));
        QCOMPARE(window.output_edit->text(),
                 gui::windows_display_path(QStringLiteral("/picked/Song_FHD.mp4")));
        QCOMPARE(window.single_output_folder, std::optional<QString>(QStringLiteral("/picked")));
        // Written to storage at once, not only at exit.
        QCOMPARE(QSettings(QStringLiteral("Brelmoth"), QStringLiteral("Kovalin"))
                     .value(QStringLiteral("single_output_folder"))
                     .toString(),
                 QStringLiteral("/picked"));

        // The field now points to another folder, yet the next MP3 still goes to "/picked",
        // because the remembered folder outranks the one in the field.
        window.output_edit->setText(QStringLiteral("/out/Other_FHD.mp4"));
        window.apply_selected_mp3(QStringLiteral("/music/Next.mp3"));
        QCOMPARE(window.output_edit->text(),
                 gui::windows_display_path(QStringLiteral("/picked/Next_FHD.mp4")));
    }

    void output_button_without_mp3_warns()
    {
        MainWindow window;
        // Blanks alone count as no MP3.
        window.mp3_edit->setText(QStringLiteral("  "));
        window.output_edit->setText(QStringLiteral("/out/A_FHD.mp4"));
        // The warning box blocks inside select_output, so its answer has to be arranged
        // beforehand.
        window_testing::ModalAnswerer answerer;
        answerer.click(QMessageBox::Ok);
        window.select_output();
        QCOMPARE(answerer.seen().size(), size_t(1));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("保存先"));
        QCOMPARE(answerer.seen()[0].text, QStringLiteral("先にMP3ファイルを選択してください。"));
        QCOMPARE(window.output_edit->text(), QStringLiteral("/out/A_FHD.mp4"));
        // The refused attempt leaves no remembered folder behind, just as it leaves the output
        // text unchanged.
        QVERIFY(!window.single_output_folder);
    }

    // Order of preference: a picture named like the MP3, then cover.jpg, then the embedded
    // picture, shown as the marker, and finally an empty field. Each row removes the winner of the
    // row before.
    void automatic_cover_data()
    {
        QTest::addColumn<bool>("individual");
        QTest::addColumn<bool>("common");
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<QString>("expected"); // a file name in the folder, the marker, or nothing

        QTest::newRow("individual before common") << true << true << true << "Song.png";
        QTest::newRow("common") << false << true << true << "cover.jpg";
        QTest::newRow("embedded") << false << false << true << MARKER;
        QTest::newRow("none") << false << false << false << QString();
    }

    void automatic_cover()
    {
        QFETCH(bool, individual);
        QFETCH(bool, common);
        QFETCH(bool, embedded);
        QFETCH(QString, expected);

        TempFolder folder;
        const QString mp3 = folder.file(QStringLiteral("Song.mp3"));
        QVERIFY(testing_support::copy_sample_mp3(mp3));
        // Clears whatever tags the sample brings along, so that the "embedded" column alone
        // decides whether the MP3 holds a picture.
        QVERIFY(testing_support::strip_tags(mp3));
        if (individual)
            QVERIFY(testing_support::write_picture(folder.file(QStringLiteral("Song.png")), 40, 40));
        if (common)
            QVERIFY(testing_support::write_picture(folder.file(QStringLiteral("cover.jpg")), 40, 40));
        if (embedded)
            QVERIFY(testing_support::embed_cover(mp3, testing_support::picture_bytes(40, 40, "JPEG")));

        MainWindow window;
        // A picture the user had chosen is replaced too.
        window.cover_edit->setText(QStringLiteral("/mine/picked.png"));
        // Attached after the setText above, so that change is not counted. The field's text does
        // change in the call below, and a count of zero therefore requires the window to write it
        // with the signals blocked.
        QSignalSpy text_changes(window.cover_edit, &QLineEdit::textChanged);
        window_testing::ModalAnswerer answerer;
        // No dialog is expected, but one that did appear would be closed instead of blocking the
        // test.
        answerer.escape();
        window.apply_automatic_cover_for_mp3(mp3);
        // Lets the event loop run for a moment, so that a dialog opened with a delay would also be
        // seen by the last check.
        QTest::qWait(50);

        const QString shown = expected.isEmpty() || expected == MARKER
                                  ? expected
                                  : gui::windows_display_path(folder.file(expected));
        QCOMPARE(window.cover_edit->text(), shown);
        QCOMPARE(text_changes.count(), 0);
        QVERIFY(answerer.seen().empty()); // never the standard-cover question
    }

    // A name counts as automatic only if it is exactly the MP3's stem, with or without a profile
    // suffix, plus ".mp4", letter case included. For "/music/Song.mp3", "Song_FHD.mp4" and
    // "Song.mp4" follow the switch, while "MyVideo.mp4", "song_fhd.mp4" and "Song_FHD.MP4" stay.
    void profile_switch_follows_only_automatic_names_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("after_sd");
        QTest::addColumn<QString>("after_fhd_again");

        QTest::newRow("profile name") << "/out/Song_FHD.mp4"
                                      << "/out/Song_SD.mp4"
                                      << "/out/Song_FHD.mp4";
        // The bare form is not restored: the first switch gives "Song_SD.mp4", and switching back
        // gives "Song_FHD.mp4".
        QTest::newRow("bare stem") << "/out/Song.mp4"
                                   << "/out/Song_SD.mp4"
                                   << "/out/Song_FHD.mp4";
        QTest::newRow("user's own name") << "/out/MyVideo.mp4"
                                         << "/out/MyVideo.mp4"
                                         << "/out/MyVideo.mp4";
        QTest::newRow("letter case differs") << "/out/song_fhd.mp4"
                                             << "/out/song_fhd.mp4"
                                             << "/out/song_fhd.mp4";
        QTest::newRow("upper-case extension") << "/out/Song_FHD.MP4"
                                              << "/out/Song_FHD.MP4"
                                              << "/out/Song_FHD.MP4";
        QTest::newRow("no folder") << "Song_FHD.mp4"
                                   << "Song_SD.mp4"
                                   << "Song_FHD.mp4";
    }

    void profile_switch_follows_only_automatic_names()
    {
        QFETCH(QString, output);
        QFETCH(QString, after_sd);
        QFETCH(QString, after_fhd_again);

        MainWindow window;
        window.mp3_edit->setText(QStringLiteral("/music/Song.mp3"));
        window.output_edit->setText(output);
        // A name the profile changes is written anew, in the display form; any other stays as typed.
        const bool follows = after_sd != output;
        const auto shown = [follows](const QString& path) {
            return follows ? gui::windows_display_path(path) : path;
        };
        // A new window starts on FHD, so this is a real change of state; checking a button that is
        // already checked would not signal a switch.
        window.sd_radio->setChecked(true);
        QCOMPARE(window.output_edit->text(), shown(after_sd));
        window.fhd_radio->setChecked(true);
        QCOMPARE(window.output_edit->text(), shown(after_fhd_again));
    }

    // The output looks like a profile name, but without an MP3 there is no stem to compare it
    // with, so it stays.
    void profile_switch_without_mp3_changes_nothing()
    {
        MainWindow window;
        window.output_edit->setText(QStringLiteral("/out/Song_FHD.mp4"));
        window.sd_radio->setChecked(true);
        QCOMPARE(window.output_edit->text(), QStringLiteral("/out/Song_FHD.mp4"));
    }

    // Validation trims blanks, drops the last extension, drops one trailing "_FHD" or "_SD", then
    // adds the current profile's suffix and ".mp4". Unlike the profile switch, it also does this
    // to names the user made up: "Clip" becomes "Clip_SD.mp4".
    void validation_normalises_the_output_data()
    {
        QTest::addColumn<bool>("sd");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");

        QTest::newRow("other extension") << true << "/out/Song.mp3"
                                         << "/out/Song_SD.mp4";
        QTest::newRow("suffix and capital extension") << true << "/out/Clip_FHD.MP4"
                                                      << "/out/Clip_SD.mp4";
        QTest::newRow("no extension") << true << "/out/Clip"
                                      << "/out/Clip_SD.mp4";
        // Stem "A_FHD_SD" loses "_SD" only, leaving "A_FHD", and the FHD profile then adds its own
        // suffix.
        QTest::newRow("only the last suffix goes") << false << "/out/A_FHD_SD.mp4"
                                                   << "/out/A_FHD_FHD.mp4";
        QTest::newRow("suffix test is case-sensitive") << true << "/out/Clip_sd.mp4"
                                                       << "/out/Clip_sd_SD.mp4";
        QTest::newRow("already normal") << false << "/out/Song_FHD.mp4"
                                        << "/out/Song_FHD.mp4";
        // A leading dot starts the name and not an extension, so the whole of ".mp4" is kept as
        // the stem.
        QTest::newRow("dot first is no extension") << false << "/out/.mp4"
                                                   << "/out/.mp4_FHD.mp4";
        QTest::newRow("surrounding blanks") << false << "  /out/Song.mp4 \t"
                                            << "/out/Song_FHD.mp4";
    }

    void validation_normalises_the_output()
    {
        QFETCH(bool, sd);
        QFETCH(QString, typed);
        QFETCH(QString, expected);

        TempFolder folder;
        MainWindow window;
        window.sd_radio->setChecked(sd);
        window.mp3_edit->setText(QStringLiteral(" /music/Song.mp3 "));
        window.cover_edit->setText(QStringLiteral("/pictures/front.png"));
        window.output_edit->setText(typed);
        // The result is unpacked by position, so the order MP3, cover, output, profile matters
        // here, not the names.
        const auto [mp3, cover, output, profile] = window.validate_single_inputs();
        QCOMPARE(mp3, QStringLiteral("/music/Song.mp3"));
        QCOMPARE(cover, QStringLiteral("/pictures/front.png")); // a typed cover is used unchanged
        QCOMPARE(output, expected);
        QCOMPARE(profile, sd ? QStringLiteral("SD") : QStringLiteral("FHD"));
        // The corrected path is also written back, so the field shows what was returned.
        QCOMPARE(window.output_edit->text(), gui::windows_display_path(expected));
        // The work area is this process's own folder inside the output folder's "temp".
        QCOMPARE(converter::temp_dir(),
                 QDir(converter::absolute_path(QStringLiteral("/out")))
                     .filePath(QStringLiteral("temp/") + converter::own_process_folder_name()));
    }

    // Each row spoils one input and leaves the other usable, so the message shows which check
    // refused.
    void validation_refuses_missing_inputs_data()
    {
        QTest::addColumn<QString>("mp3");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("message");

        QTest::newRow("no MP3") << " "
                                << "/out/A.mp4"
                                << "MP3ファイルを選択してください。";
        QTest::newRow("no output") << "/music/A.mp3"
                                   << " \t"
                                   << "保存先を指定してください。";
        QTest::newRow("output without a file name") << "/music/A.mp3"
                                                    << "/out/"
                                                    << "保存先のファイル名を指定してください。";
    }

    void validation_refuses_missing_inputs()
    {
        QFETCH(QString, mp3);
        QFETCH(QString, output);
        QFETCH(QString, message);

        MainWindow window;
        window.mp3_edit->setText(mp3);
        // A typed cover leaves validation no reason to ask about the standard one, which matters
        // because no answerer is armed here.
        window.cover_edit->setText(QStringLiteral("/pictures/front.png"));
        window.output_edit->setText(output);
        QCOMPARE(validation_error(window), message);
        // A refusal leaves the text as typed, blanks included.
        QCOMPARE(window.output_edit->text(), output);
    }

    void marker_finds_a_cover_added_after_choosing()
    {
        TempFolder folder;
        const QString mp3 = folder.file(QStringLiteral("Song.mp3"));
        QVERIFY(testing_support::copy_sample_mp3(mp3));
        QVERIFY(testing_support::embed_cover(mp3, testing_support::picture_bytes(40, 40, "JPEG")));
        MainWindow window;
        // Only the embedded picture exists at this point, hence the marker. The call also fills in
        // the output, which the validation below needs.
        window.apply_selected_mp3(mp3);
        QCOMPARE(window.cover_edit->text(), MARKER);

        const QString added = folder.file(QStringLiteral("Song.jpg"));
        QVERIFY(testing_support::write_picture(added, 40, 40));
        QSignalSpy text_changes(window.cover_edit, &QLineEdit::textChanged);
        // The marker makes validation search again, so the picture file added since then beats the
        // embedded one and replaces the marker in the field.
        const auto [mp3_file, cover, output, profile] = window.validate_single_inputs();
        QCOMPARE(cover, added);
        QCOMPARE(window.cover_edit->text(), gui::windows_display_path(added));
        QCOMPARE(text_changes.count(), 0);
    }

    void marker_falls_back_to_a_fresh_extraction()
    {
        TempFolder folder;
        const QString mp3 = folder.file(QStringLiteral("Song.mp3"));
        QVERIFY(testing_support::copy_sample_mp3(mp3));
        QVERIFY(testing_support::embed_cover(mp3, testing_support::picture_bytes(40, 40, "PNG"),
                                             QStringLiteral("image/png")));
        MainWindow window;
        window.mp3_edit->setText(mp3);
        // The marker is set by hand, without apply_selected_mp3, so validation has to extract the
        // picture itself.
        window.cover_edit->setText(MARKER);
        window.output_edit->setText(folder.file(QStringLiteral("out/Song_FHD.mp4")));
        const auto [mp3_file, cover, output, profile] = window.validate_single_inputs();
        // Extracted into this process's work area beside the output.
        QCOMPARE(QFileInfo(cover).absolutePath(),
                 QFileInfo(folder.file(QStringLiteral("out/temp/") + converter::own_process_folder_name()))
                     .absoluteFilePath());
        QVERIFY(QFileInfo(cover).isFile());
        // The field keeps the marker and not the path of the extracted file, which lies in the
        // temporary work area.
        QCOMPARE(window.cover_edit->text(), MARKER);
    }

    void emptied_cover_field_tries_only_the_embedded_picture()
    {
        TempFolder folder;
        const QString mp3 = folder.file(QStringLiteral("Song.mp3"));
        QVERIFY(testing_support::copy_sample_mp3(mp3));
        QVERIFY(testing_support::strip_tags(mp3));
        // The automatic search would pick this file. The question below is still asked, which
        // shows that an emptied field does not look beside the MP3.
        QVERIFY(testing_support::write_picture(folder.file(QStringLiteral("cover.jpg")), 40, 40));
        // Normalising would turn this into "Mine_FHD.mp4", so the unchanged text checked at the
        // end shows that declining leaves the field alone.
        const QString typed_output = folder.file(QStringLiteral("Mine.mp3"));

        MainWindow window;
        window.mp3_edit->setText(mp3);
        window.cover_edit->clear();
        window.output_edit->setText(typed_output);
        window_testing::ModalAnswerer answerer;
        answerer.click(QMessageBox::No);
        // Answering No ends validation with an exception type of its own, so nothing is returned.
        QVERIFY_THROWS_EXCEPTION(gui::StandardCoverDeclined, window.validate_single_inputs());
        QCOMPARE(answerer.seen().size(), size_t(1));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("ジャケット画像がありません"));
        QCOMPARE(
            answerer.seen()[0].text,
            QStringLiteral(
                "ジャケット画像がありません。\n標準画像を使用して変換しますか？\n\nYes：標準画像で続行\nNo："
                "変換せずメイン画面へ戻る"));
        QCOMPARE(window.output_edit->text(), typed_output);
        QCOMPARE(window.cover_edit->text(), QString());
    }

    // With the marker set but neither a picture file nor an embedded one to be found, validation
    // falls through to the question, and Yes yields a generated picture.
    void agreed_standard_cover_is_generated_beside_the_output()
    {
        TempFolder folder;
        const QString mp3 = folder.file(QStringLiteral("Song.mp3"));
        QVERIFY(testing_support::copy_sample_mp3(mp3));
        QVERIFY(testing_support::strip_tags(mp3));

        MainWindow window;
        window.sd_radio->setChecked(true);
        window.mp3_edit->setText(mp3);
        window.cover_edit->setText(MARKER);
        // Typed with the other profile's suffix on purpose: under SD, validation returns
        // "Song_SD.mp4".
        window.output_edit->setText(folder.file(QStringLiteral("Song_FHD.mp4")));
        window_testing::ModalAnswerer answerer;
        answerer.click(QMessageBox::Yes);
        const auto [mp3_file, cover, output, profile] = window.validate_single_inputs();
        QCOMPARE(answerer.seen().size(), size_t(1));
        QCOMPARE(QFileInfo(cover).absolutePath(),
                 QFileInfo(folder.file(QStringLiteral("temp/") + converter::own_process_folder_name()))
                     .absoluteFilePath());
        // Only the start of the name is fixed. It carries the profile, and the SD picture is 360
        // by 360 pixels.
        QVERIFY(QFileInfo(cover).fileName().startsWith(QStringLiteral("standard_cover_sd_")));
        QCOMPARE(QImage(cover).size(), QSize(360, 360));
        QCOMPARE(window.cover_edit->text(), MARKER);
        QCOMPARE(output, folder.file(QStringLiteral("Song_SD.mp4")));
    }
};

// The windows are widgets and need the QApplication this macro creates. The moc output is included
// below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(SingleInputsTest)
#include "single_inputs_test.moc"
