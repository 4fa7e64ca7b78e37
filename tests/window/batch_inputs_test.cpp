/*
 * Checks how the main window pairs an input folder with an output folder, by setting its widgets
 * directly and reading them back. The tests start with the static function that derives a folder
 * name, go on to the checkbox that switches the output field between automatic and chosen, and end
 * with validate_batch_inputs, which throws a ConversionError or returns input folder, output
 * folder and profile. Each test that needs a window builds its own, so widget state does not pass
 * between them. Folders the window itself writes to a field are expected in the
 * windows_display_path form; typed ones are compared as typed.
 */
#include "window/main_window.h"
#include "window_test_support.h"

#include "engine/errors.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using gui::MainWindow;

namespace {

// Both placeholders are compared as whole strings, so a change of wording in the window has to be
// repeated here.
const QString AUTOMATIC_PLACEHOLDER = QStringLiteral("入力フォルダー選択後に「フォルダー名_MP4」を自動設定");
const QString CHOSEN_PLACEHOLDER = QStringLiteral("任意の出力フォルダーを指定してください");

// The message of the ConversionError that validation raised, or "" when it passed.
QString validation_error(MainWindow& window)
{
    // Only ConversionError is turned into text; another exception type would leave this helper and
    // end the test.
    try {
        window.validate_batch_inputs();
    } catch (const converter::ConversionError& error) {
        return error.message();
    }
    return {};
}

} // namespace

class BatchInputsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this slot once before the others, so the environment is isolated before a
    // window is built.
    void initTestCase() { window_testing::isolate_test_environment(); }

    void automatic_output_folder_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain folder") << "/music/Songs/Drive"
                                      << "/music/Songs/Drive_MP4";
        QTest::newRow("trailing separator") << "/music/Songs/Drive/"
                                            << "/music/Songs/Drive_MP4";
        // Every trailing separator has to go before the suffix is added, or the result would be a
        // folder named "_MP4" inside Drive.
        QTest::newRow("doubled trailing separator") << "/music/Songs/Drive//"
                                                    << "/music/Songs/Drive_MP4";
        // The root has no name to extend, yet its slash must stay: "/" gives "/_MP4", still an
        // absolute path.
        QTest::newRow("root") << "/"
                              << "/_MP4";
        QTest::newRow("folder in the root") << "/Drive"
                                            << "/Drive_MP4";
        // The function does not trim: the blank after "Songs" is part of the folder name and stays
        // in front of "_MP4".
        QTest::newRow("blanks and non-ASCII kept") << "/音楽/My Songs "
                                                   << "/音楽/My Songs _MP4";
    }

    void automatic_output_folder()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(MainWindow::automatic_output_folder(input), expected);
    }

    void the_built_page_asks_for_a_chosen_output_folder()
    {
        MainWindow window;
        QVERIFY(!window.auto_output_checkbox->isChecked());
        QVERIFY(!window.output_folder_edit->isReadOnly());
        QVERIFY(window.output_folder_button->isEnabled());
        QCOMPARE(window.output_folder_edit->placeholderText(), CHOSEN_PLACEHOLDER);
    }

    void ticking_and_unticking_the_box()
    {
        MainWindow window;
        // The outer blanks and the last slash must both be gone before the suffix is added, which
        // gives "/music/Songs/Drive_MP4".
        window.input_folder_edit->setText(QStringLiteral("  /music/Songs/Drive/  "));
        window.output_folder_edit->setText(QStringLiteral("/elsewhere"));

        window.auto_output_checkbox->setChecked(true);
        const QString automatic = gui::windows_display_path(QStringLiteral("/music/Songs/Drive_MP4"));
        QCOMPARE(window.output_folder_edit->text(), automatic);
        QVERIFY(window.output_folder_edit->isReadOnly());
        QVERIFY(!window.output_folder_button->isEnabled());
        QCOMPARE(window.output_folder_edit->placeholderText(), AUTOMATIC_PLACEHOLDER);

        // Typing another input does not follow at once, only when the batch is validated.
        window.input_folder_edit->setText(QStringLiteral("/music/Other"));
        QCOMPARE(window.output_folder_edit->text(), automatic);

        // Unticking only releases the field and the button. The automatic folder stays as a
        // starting point, and the earlier "/elsewhere" does not come back.
        window.auto_output_checkbox->setChecked(false);
        QCOMPARE(window.output_folder_edit->text(), automatic);
        QVERIFY(!window.output_folder_edit->isReadOnly());
        QVERIFY(window.output_folder_button->isEnabled());
        QCOMPARE(window.output_folder_edit->placeholderText(), CHOSEN_PLACEHOLDER);

        // With a blank input there is nothing to derive from, so ticking empties the output field
        // instead of keeping the old folder or writing a bare "_MP4".
        window.input_folder_edit->setText(QStringLiteral("   "));
        window.auto_output_checkbox->setChecked(true);
        QCOMPARE(window.output_folder_edit->text(), QString());
    }

    void a_chosen_input_folder_brings_its_automatic_output_only_when_ticked()
    {
        MainWindow window;
        window.output_folder_edit->setText(QStringLiteral("/chosen"));
        // The box is still unticked here, so only the input field may change.
        window.apply_chosen_input_folder(QStringLiteral("/music/Live"));
        QCOMPARE(window.input_folder_edit->text(), gui::windows_display_path(QStringLiteral("/music/Live")));
        QCOMPARE(window.output_folder_edit->text(), QStringLiteral("/chosen"));

        window.auto_output_checkbox->setChecked(true);
        window.apply_chosen_input_folder(QStringLiteral("/music/Studio"));
        QCOMPARE(window.output_folder_edit->text(),
                 gui::windows_display_path(QStringLiteral("/music/Studio_MP4")));

        window.auto_output_checkbox->setChecked(false);
        window.apply_chosen_output_folder(QStringLiteral("/videos/out"));
        QCOMPARE(window.output_folder_edit->text(), gui::windows_display_path(QStringLiteral("/videos/out")));
    }

    void the_browse_button_stays_off_while_a_conversion_runs()
    {
        MainWindow window;
        // The disabled convert button is what marks a running conversion. Mode false would
        // otherwise enable the browse button, as the second call shows once the convert button is
        // back on.
        window.convert_button->setEnabled(false);
        window.update_output_folder_mode(false);
        QVERIFY(!window.output_folder_button->isEnabled());
        window.convert_button->setEnabled(true);
        window.update_output_folder_mode(false);
        QVERIFY(window.output_folder_button->isEnabled());
    }

    // An empty "error" means that validation passes. Rows with an error leave "used_output" empty,
    // because validation() returns before it looks at that column.
    void validation_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("used_output");
        QTest::newRow("blank input") << " \t "
                                     << "/out" << false << "入力フォルダーを選択してください。"
                                     << "";
        QTest::newRow("empty output, box not ticked")
            << "/music/Drive"
            << "   " << false << "出力フォルダーを選択してください。"
            << "";
        QTest::newRow("chosen output, trimmed") << " /music/Drive "
                                                << " /out " << false << ""
                                                << "/out";
        // The field still holds the folder of an earlier input. Validation has to derive it again
        // from "/music/New/" and must not return "/music/Old_MP4".
        QTest::newRow("automatic output replaces the field") << "/music/New/"
                                                             << "/music/Old_MP4" << true << ""
                                                             << "/music/New_MP4";
        QTest::newRow("automatic output from the root") << "/"
                                                        << "" << true << ""
                                                        << "/_MP4";
    }

    void validation()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(bool, automatic);
        QFETCH(QString, error);
        QFETCH(QString, used_output);
        MainWindow window;
        window.sd_radio->setChecked(true);
        // The box is ticked before the input is filled in, and the output text is set last. The
        // right automatic folder can therefore only come from validation itself.
        window.auto_output_checkbox->setChecked(automatic);
        window.input_folder_edit->setText(input);
        window.output_folder_edit->setText(output);

        QCOMPARE(validation_error(window), error);
        // Rows that fail stop here, since the direct call below would throw again with nothing to
        // catch it.
        if (!error.isEmpty())
            return;
        // This is the second validation of the same window, so the automatic rows also show that
        // deriving the folder twice does not add the suffix twice.
        const auto [input_folder, output_folder, profile] = window.validate_batch_inputs();
        QCOMPARE(input_folder, input.trimmed());
        // The automatic folder is read back from its field, in the display form.
        QCOMPARE(output_folder, automatic ? gui::windows_display_path(used_output) : used_output);
        QCOMPARE(profile, QStringLiteral("SD"));
        // Validation also leaves the folder it used in the field. Trimming allows a chosen folder
        // such as " /out " to keep its typed blanks there.
        QCOMPARE(window.output_folder_edit->text().trimmed(), output_folder);
    }
};

QTEST_MAIN(BatchInputsTest)
#include "batch_inputs_test.moc"
