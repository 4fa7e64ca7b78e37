/*
 * Checks that the main window's fields survive a trip through QSettings and that unusable stored
 * values do no more than bring back the defaults. A test fills the store either by letting one
 * MainWindow call save_settings() or by writing raw keys, then builds a fresh MainWindow and
 * inspects its widgets, because restoring happens during construction. The store is shared by all
 * tests in the process, so it is emptied before each of them. Expected paths go through the same
 * display conversion that the window applies.
 */
#include "support/fixtures.h"
#include "window/main_window.h"
#include "window_test_support.h"

#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStackedWidget>
#include <QtTest>

using gui::MainWindow;
using testing_support::TempFolder;

namespace {

// A text that can stand in the cover field in place of a path. It has to match the stored value
// exactly, since the tests below pass it on as it is instead of turning it into a file path.
const QString MARKER = QStringLiteral("MP3内の埋め込み画像を使用");

// The settings store exactly as the application opens it.
QSettings store()
{
    // QSettings cannot be copied; returning the temporary directly works because C++17 builds it
    // in the caller's variable.
    return QSettings(QStringLiteral("Brelmoth"), QStringLiteral("Kovalin"));
}

// Replaces the whole store with the given values; an empty map leaves an empty store.
void write_store(const QVariantMap& values)
{
    QSettings settings(QStringLiteral("Brelmoth"), QStringLiteral("Kovalin"));
    // Without this, keys from an earlier test would survive next to the new ones.
    settings.clear();
    for (auto it = values.begin(); it != values.end(); ++it)
        settings.setValue(it.key(), it.value());
    // Brings the values to the permanent storage at once, which matters to the test that
    // afterwards overwrites the file behind QSettings' back.
    settings.sync();
}

// The form in which the window shows a path. Fields of a restored window are compared with this
// form, not with the path that was stored.
QString shown(const QString& path)
{
    return gui::windows_display_path(path);
}

} // namespace

// QtTest runs the private slots as tests. A slot whose name ends in _data is not a test itself: it
// supplies the rows with which the slot of the same name is run.
class SettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this once, before the first init(), so the isolation is in place by the time
    // the store is first emptied.
    void initTestCase() { window_testing::isolate_test_environment(); }
    // Runs before every test and every data row, so each one starts as a first run of the
    // application would.
    void init() { write_store({}); }

    void store_is_the_per_user_native_file()
    {
        QSettings settings(QStringLiteral("Brelmoth"), QStringLiteral("Kovalin"));
        QCOMPARE(settings.format(), QSettings::NativeFormat);
        QCOMPARE(settings.scope(), QSettings::UserScope);
#ifdef Q_OS_WIN
        QCOMPARE(settings.fileName(), QStringLiteral("\\HKEY_CURRENT_USER\\Software\\Brelmoth\\Kovalin"));
#else
        // Only the ending is compared, because the folder in front of it depends on the user and
        // the system.
        QVERIFY(settings.fileName().endsWith(QStringLiteral("/Brelmoth/Kovalin.conf")));
#endif
        MainWindow window;
        // The helpers above name the store on their own; this ties them to the one that the window
        // really uses.
        QCOMPARE(window.settings->fileName(), settings.fileName());
    }

    void first_run_gives_the_defaults()
    {
        MainWindow window;
        QVERIFY(window.single_mode_radio->isChecked());
        QVERIFY(window.fhd_radio->isChecked());
        QVERIFY(!window.auto_output_checkbox->isChecked());
        // The remembered folder is an optional: at a first run it holds nothing at all, not an
        // empty string.
        QVERIFY(!window.single_output_folder);
        for (QLineEdit* edit : {window.mp3_edit, window.cover_edit, window.output_edit,
                                window.input_folder_edit, window.output_folder_edit})
            QVERIFY(edit->text().isEmpty());
    }

    void single_mode_round_trip()
    {
        TempFolder folder;
        const QString mp3 = folder.file(QStringLiteral("Song.mp3"));
        const QString cover = folder.file(QStringLiteral("art/front.png"));
        const QString output = folder.file(QStringLiteral("out/Named.mp4"));
        // The MP3 and the cover must really exist, or the restored window would empty or replace
        // their fields. The output MP4 needs no file.
        QVERIFY(testing_support::copy_sample_mp3(mp3));
        QVERIFY(testing_support::write_picture(cover, 32, 32));
        {
            MainWindow window;
            window.sd_radio->setChecked(true);
            // The blanks here, the tab after the output and the blanks around the input folder
            // must all be gone in the store.
            window.mp3_edit->setText(QStringLiteral("  ") + mp3 + QStringLiteral(" "));
            window.cover_edit->setText(cover);
            window.output_edit->setText(output + QStringLiteral("\t"));
            window.input_folder_edit->setText(QStringLiteral(" /music/In "));
            window.output_folder_edit->setText(QStringLiteral("/music/Out"));
            window.save_settings();
        }
        // Read only after the first window has gone, so what follows depends on the stored values
        // and not on a living window.
        QSettings settings = store();
        QCOMPARE(settings.value(QStringLiteral("conversion_mode")).toString(), QStringLiteral("single"));
        QCOMPARE(settings.value(QStringLiteral("output_profile")).toString(), QStringLiteral("SD"));
        QCOMPARE(settings.value(QStringLiteral("single_mp3_file")).toString(), mp3);
        QCOMPARE(settings.value(QStringLiteral("single_output_file")).toString(), output);
        QCOMPARE(settings.value(QStringLiteral("batch_input_folder")).toString(),
                 QStringLiteral("/music/In"));
        // No folder was picked: the output field's folder is remembered for the next songs.
        QCOMPARE(settings.value(QStringLiteral("single_output_folder")).toString(),
                 shown(folder.file(QStringLiteral("out"))));

        MainWindow restored;
        QVERIFY(restored.single_mode_radio->isChecked());
        QVERIFY(restored.sd_radio->isChecked());
        QCOMPARE(restored.mp3_edit->text(), shown(mp3));
        QCOMPARE(restored.cover_edit->text(), shown(cover));
        QCOMPARE(restored.output_edit->text(), shown(output));
        QCOMPARE(restored.input_folder_edit->text(), shown(QStringLiteral("/music/In")));
        QCOMPARE(restored.output_folder_edit->text(), shown(QStringLiteral("/music/Out")));
        QCOMPARE(restored.single_output_folder.value_or(QString()),
                 shown(folder.file(QStringLiteral("out"))));
    }

    void batch_mode_round_trip_with_automatic_output_folder()
    {
        {
            MainWindow window;
            window.batch_mode_radio->setChecked(true);
            window.input_folder_edit->setText(QStringLiteral("/music/Album"));
            window.auto_output_checkbox->setChecked(true);
            window.save_settings();
        }
        // Whatever the output field held, the automatic folder wins at the next start.
        QSettings settings = store();
        QCOMPARE(settings.value(QStringLiteral("conversion_mode")).toString(), QStringLiteral("batch"));
        // Puts a contradicting folder next to the automatic setting, so the restored field can
        // only be right if it is derived again from the input folder: /music/Album gives
        // /music/Album_MP4.
        settings.setValue(QStringLiteral("batch_output_folder"), QStringLiteral("/elsewhere"));
        settings.sync();

        MainWindow restored;
        QVERIFY(restored.is_batch_mode());
        QCOMPARE(restored.mode_stack->currentIndex(), 1);
        QVERIFY(restored.auto_output_checkbox->isChecked());
        QCOMPARE(restored.input_folder_edit->text(), shown(QStringLiteral("/music/Album")));
        QCOMPARE(restored.output_folder_edit->text(), shown(QStringLiteral("/music/Album_MP4")));
        // With the automatic folder the field is read-only and its button disabled, so the user
        // cannot change a value that is derived.
        QVERIFY(restored.output_folder_edit->isReadOnly());
        QVERIFY(!restored.output_folder_button->isEnabled());
    }

    void automatic_output_folder_without_input_stays_empty()
    {
        // There is no input folder to derive a name from. The stored output folder must not step
        // in for it, so the field stays empty.
        write_store({{QStringLiteral("auto_output_folder"), true},
                     {QStringLiteral("batch_output_folder"), QStringLiteral("/elsewhere")}});
        MainWindow window;
        QVERIFY(window.auto_output_checkbox->isChecked());
        QVERIFY(window.output_folder_edit->text().isEmpty());
        QVERIFY(window.output_folder_edit->isReadOnly());
    }

    void only_exact_words_select_batch_and_sd_data()
    {
        // The stored values are QVariant columns so that rows can hold numbers and lists as well
        // as strings.
        QTest::addColumn<QVariant>("mode");
        QTest::addColumn<QVariant>("profile");
        QTest::addColumn<bool>("batch");
        QTest::addColumn<bool>("sd");
        QTest::newRow("exact words") << QVariant(QStringLiteral("batch")) << QVariant(QStringLiteral("SD"))
                                     << true << true;
        QTest::newRow("other case") << QVariant(QStringLiteral("BATCH")) << QVariant(QStringLiteral("sd"))
                                    << false << false;
        // Stored words are compared untrimmed, unlike the paths, which are trimmed when they are
        // saved.
        QTest::newRow("blanks around")
            << QVariant(QStringLiteral(" batch")) << QVariant(QStringLiteral("SD ")) << false << false;
        QTest::newRow("numbers") << QVariant(1) << QVariant(2) << false << false;
        // The right word as the first element of a list does not count either.
        QTest::newRow("lists") << QVariant(QStringList{"batch", "x"}) << QVariant(QStringList{"SD", "x"})
                               << false << false;
    }

    void only_exact_words_select_batch_and_sd()
    {
        QFETCH(QVariant, mode);
        QFETCH(QVariant, profile);
        QFETCH(bool, batch);
        QFETCH(bool, sd);
        // Both keys are written in one go, because write_store() drops whatever an earlier call
        // left.
        write_store({{QStringLiteral("conversion_mode"), mode}, {QStringLiteral("output_profile"), profile}});
        MainWindow window;
        QCOMPARE(window.is_batch_mode(), batch);
        QCOMPARE(window.sd_radio->isChecked(), sd);
    }

    void values_of_the_wrong_type_fall_back_to_defaults()
    {
        // Each key gets a type that its reader does not expect: lists for a switch and for
        // folders, a number and a size for files. The window must come up with its defaults
        // instead of showing a converted value such as "42".
        write_store({{QStringLiteral("auto_output_folder"), QStringList{"true", "false"}},
                     {QStringLiteral("batch_input_folder"), QStringList{"/a", "/b"}},
                     {QStringLiteral("single_output_folder"), QVariantList{1, 2}},
                     {QStringLiteral("single_mp3_file"), 42},
                     {QStringLiteral("single_output_file"), QSize(3, 4)}});
        MainWindow window;
        QVERIFY(!window.auto_output_checkbox->isChecked());
        QVERIFY(window.input_folder_edit->text().isEmpty());
        QVERIFY(!window.single_output_folder);
        QVERIFY(window.mp3_edit->text().isEmpty());
        QVERIFY(window.output_edit->text().isEmpty());
    }

    void damaged_store_file_gives_the_defaults()
    {
        const QString path = store().fileName();
        // Empties and syncs the store first, so that no valid keys are waiting to be written when
        // the raw bytes are put in place.
        write_store({});
        QByteArray damaged("garbage");
        // The zero byte is appended on its own because a QByteArray made from a C string ends at
        // the first one.
        damaged.append('\0');
        // Combines an invalid UTF-8 byte, a @Variant value that breaks off, and a word that is
        // neither true nor false where a switch is expected.
        damaged.append("\xff[General\nconversion_mode=@Variant(\x01\x02\nauto_output_folder=maybe\n");
        QVERIFY(testing_support::write_bytes(path, damaged));
        MainWindow window;
        QVERIFY(window.single_mode_radio->isChecked());
        QVERIFY(!window.auto_output_checkbox->isChecked());
    }

    void missing_mp3_empties_the_single_fields()
    {
        TempFolder folder;
        // None of the three files exists in the fresh folder. The output field is emptied together
        // with the MP3, since it belonged to that song.
        write_store({{QStringLiteral("single_mp3_file"), folder.file(QStringLiteral("gone.mp3"))},
                     {QStringLiteral("single_cover_file"), folder.file(QStringLiteral("gone.png"))},
                     {QStringLiteral("single_output_file"), folder.file(QStringLiteral("gone_FHD.mp4"))}});
        MainWindow window;
        QVERIFY(window.mp3_edit->text().isEmpty());
        QVERIFY(window.cover_edit->text().isEmpty());
        QVERIFY(window.output_edit->text().isEmpty());
    }

    void cover_is_chosen_again_when_missing_or_a_marker_data()
    {
        QTest::addColumn<QString>("remembered_cover");
        QTest::newRow("marker") << MARKER;
        // Only a bare name, because the temporary folder does not exist yet when the rows are
        // made; the test adds the folder.
        QTest::newRow("picture that was deleted") << QStringLiteral("deleted.png");
        QTest::newRow("nothing") << QString();
    }

    void cover_is_chosen_again_when_missing_or_a_marker()
    {
        QFETCH(QString, remembered_cover);
        TempFolder folder;
        const QString mp3 = folder.file(QStringLiteral("Song.mp3"));
        // Shares the base name "Song" with the MP3, which makes it the picture that the search is
        // expected to find.
        const QString own_picture = folder.file(QStringLiteral("Song.jpg"));
        QVERIFY(testing_support::copy_sample_mp3(mp3));
        QVERIFY(testing_support::write_picture(own_picture, 40, 40));
        // The marker and the empty value go into the store unchanged. Only "deleted.png" becomes a
        // path in the temporary folder, where no such file is ever written.
        const QString cover = remembered_cover == MARKER || remembered_cover.isEmpty()
                                  ? remembered_cover
                                  : folder.file(remembered_cover);
        write_store({{QStringLiteral("single_mp3_file"), mp3},
                     {QStringLiteral("single_cover_file"), cover},
                     {QStringLiteral("output_profile"), QStringLiteral("SD")},
                     {QStringLiteral("single_output_folder"), folder.file(QStringLiteral("videos"))}});
        MainWindow window;
        QCOMPARE(window.mp3_edit->text(), shown(mp3));
        QCOMPARE(window.cover_edit->text(), shown(own_picture));
        // No output was remembered: it is built in the remembered folder for the restored profile.
        QCOMPARE(window.output_edit->text(), shown(folder.file(QStringLiteral("videos/Song_SD.mp4"))));
    }

    void bare_output_file_name_remembers_the_current_folder()
    {
        {
            MainWindow window;
            window.output_edit->setText(QStringLiteral("Song_FHD.mp4"));
            window.save_settings();
        }
        // A name without a folder has the path ".", and that is what gets stored.
        QCOMPARE(store().value(QStringLiteral("single_output_folder")).toString(), QStringLiteral("."));
        {
            MainWindow window;
            // This window starts with the "." saved above. A folder set here takes precedence over
            // the folder in the output field, so /other must not be stored.
            window.single_output_folder = QStringLiteral("/picked/folder");
            window.output_edit->setText(QStringLiteral("/other/Song_FHD.mp4"));
            window.save_settings();
        }
        QCOMPARE(store().value(QStringLiteral("single_output_folder")).toString(),
                 QStringLiteral("/picked/folder"));
        // Forgets the picked folder, otherwise the next window would restore it and save it again.
        write_store({});
        {
            MainWindow window;
            window.save_settings();
        }
        // Passes for a missing key as well as for a stored empty string, since both read as an
        // empty QString.
        QCOMPARE(store().value(QStringLiteral("single_output_folder")).toString(), QString());
    }
};

// Supplies main() with the application object that widgets need. The include below it is required
// because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
