/*
 * Checks the main window apart from any conversion: its first state, its layout when the mode
 * changes, its sizes and its colours, along with the display form of paths and the splash picture.
 * The size rules are static functions fed from data tables, so their results do not depend on the
 * real screen. The layout and colour tests build a window and read its widgets or rendered pixels.
 * Each test makes its own window, so none relies on what another left behind.
 */
#include "app/splash.h"
#include "window/main_window.h"
#include "window_test_support.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

using gui::MainWindow;

namespace {

// The darkest grey level in a widget's rendering: the colour of its text.
int darkest_level(QWidget* widget)
{
    // Starts from white and keeps the minimum. Glyph edges are blended with the background, so the
    // darkest pixel comes closer to the text colour than an average would.
    const QImage image = widget->grab().toImage();
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

// The colour of the button's face, away from its border and text.
QColor face_colour(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    // Samples six pixels from the left at half the height. A thicker border or a much longer label
    // could reach this point and change what the colour tests read.
    return image.pixelColor(6, image.height() / 2);
}

} // namespace

class MainWindowShellTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { window_testing::isolate_test_environment(); }

    void initial_state_texts_and_object_names()
    {
        MainWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Kovalin  Ver.1.0"));
        QCOMPARE(window.minimumSize(), QSize(700, 420));
        QVERIFY(window.single_mode_radio->isChecked());
        QCOMPARE(window.single_mode_radio->text(), QStringLiteral("1曲変換"));
        QCOMPARE(window.batch_mode_radio->text(), QStringLiteral("一括変換"));
        QVERIFY(window.fhd_radio->isChecked());
        QCOMPARE(window.fhd_radio->text(), QStringLiteral("FHD（1920×1080）"));
        QCOMPARE(window.sd_radio->text(), QStringLiteral("SD（720×480）"));
        QCOMPARE(window.get_selected_profile(), QStringLiteral("FHD"));
        QVERIFY(!window.is_batch_mode());
        QCOMPARE(window.mode_stack->currentIndex(), 0);
        QCOMPARE(window.convert_button->text(), QStringLiteral("MP4へ変換"));
        QCOMPARE(window.preview_button->text(), QStringLiteral("変換前プレビュー"));
        QCOMPARE(window.log_folder_button->text(), QStringLiteral("ログフォルダーを開く"));
        QCOMPARE(window.cancel_button->text(), QStringLiteral("キャンセル"));
        // isHidden() is true only for a widget hidden explicitly. The window is not shown here, so
        // isVisible() would be false for every button and prove nothing.
        QVERIFY(window.cancel_button->isHidden());
        QCOMPARE(window.auto_output_checkbox->text(), QStringLiteral("出力フォルダーを自動作成する"));
        QVERIFY(!window.auto_output_checkbox->isChecked());
        for (QPushButton* button : {window.mp3_button, window.cover_button, window.output_button,
                                    window.input_folder_button, window.output_folder_button})
            QCOMPARE(button->text(), QStringLiteral("参照..."));
        // The range is 0 to 1 and not 0 to 0, which Qt would draw as a busy bar without a
        // percentage.
        QCOMPARE(window.progress_bar->minimum(), 0);
        QCOMPARE(window.progress_bar->maximum(), 1);
        QCOMPARE(window.progress_bar->text(), QStringLiteral("0%"));

        QCOMPARE(window.convert_button->objectName(), QStringLiteral("PrimaryButton"));
        QCOMPARE(window.cancel_button->objectName(), QStringLiteral("DangerButton"));
        // This button and the log button share one object name, so a search by name cannot tell
        // them apart.
        QCOMPARE(window.preview_button->objectName(), QStringLiteral("SecondaryButton"));
        QCOMPARE(window.log_folder_button->objectName(), QStringLiteral("SecondaryButton"));
        QVERIFY(window.acceptDrops());
        QVERIFY(window.menuBar());
        // Searched for with findChild, because calling statusBar() would create a status bar if
        // there was none.
        QVERIFY(!window.findChild<QStatusBar*>());
    }

    void mode_switch_keeps_size_and_positions()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(150); // the start-up sizing timers

        // The reference values are taken only after the timers have run; taken earlier, a start-up
        // resize would look like an effect of the mode switch.
        const QSize size = window.size();
        const int stack_height = window.mode_stack->height();
        // Measured relative to the window, so a shift in any container between the two shows as
        // well.
        const QPoint convert_at = window.convert_button->mapTo(&window, QPoint(0, 0));
        const QPoint bar_at = window.progress_bar->mapTo(&window, QPoint(0, 0));

        window.batch_mode_radio->setChecked(true);
        // Layout changes are posted as events; without this the comparisons below could read the
        // old geometry.
        QCoreApplication::processEvents();
        QVERIFY(window.is_batch_mode());
        QCOMPARE(window.mode_stack->currentIndex(), 1);
        QCOMPARE(window.convert_button->text(), QStringLiteral("一括変換を開始"));
        QCOMPARE(window.size(), size);
        QCOMPARE(window.mode_stack->height(), stack_height);
        QCOMPARE(window.convert_button->mapTo(&window, QPoint(0, 0)), convert_at);
        QCOMPARE(window.progress_bar->mapTo(&window, QPoint(0, 0)), bar_at);

        // Switching back is checked too, as a layout can return to a different place than it
        // started from.
        window.single_mode_radio->setChecked(true);
        QCoreApplication::processEvents();
        QCOMPARE(window.mode_stack->currentIndex(), 0);
        QCOMPARE(window.convert_button->text(), QStringLiteral("MP4へ変換"));
        QCOMPARE(window.size(), size);
        QCOMPARE(window.convert_button->mapTo(&window, QPoint(0, 0)), convert_at);
    }

    void sizing_formula_data()
    {
        QTest::addColumn<QSize>("hint");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("expected");
        // The hint grows by 24 x 46: 820 x 500 becomes 844 x 546, which lies within all limits.
        QTest::newRow("roomy screen") << QSize(820, 500) << QSize(1920, 1040) << QSize(844, 546);
        // 700 + 24 and 400 + 46 give 724 x 446, which is raised to the lower limit of 760 x 480.
        QTest::newRow("small hint") << QSize(700, 400) << QSize(1920, 1040) << QSize(760, 480);
        // 950 + 24 = 974 is cut to 900, and 700 + 46 = 746 is cut to 668, which is 60 less than
        // the available 728.
        QTest::newRow("laptop") << QSize(950, 700) << QSize(1366, 728) << QSize(900, 668);
        QTest::newRow("tiny screen") << QSize(950, 700) << QSize(800, 500) << QSize(760, 480);
        QTest::newRow("tiny screen small hint") << QSize(300, 200) << QSize(800, 500) << QSize(760, 480);
        // The result is larger than the screen: 700 x 480 on 640 x 400. The lower limits win over
        // the space available, and 700 is also the window's minimum width.
        QTest::newRow("very narrow screen") << QSize(950, 700) << QSize(640, 400) << QSize(700, 480);
    }

    void sizing_formula()
    {
        QFETCH(QSize, hint);
        QFETCH(QSize, available);
        QFETCH(QSize, expected);
        QCOMPARE(MainWindow::screen_appropriate_size(hint, available), expected);
    }

    void sizing_without_screen()
    {
        // Without a screen the width is still capped at 900, but the height is only the hint plus
        // 46: 1500 + 46 = 1546.
        QCOMPARE(MainWindow::screen_appropriate_size(QSize(2000, 1500), std::nullopt), QSize(900, 1546));
    }

    void small_screen_rule_data()
    {
        QTest::addColumn<QSize>("available");
        QTest::addColumn<bool>("small");
        QTest::newRow("1440x900") << QSize(1440, 900) << true;
        // A width of exactly 1500 no longer counts as small, while 1499 in the last row does,
        // however tall the screen is.
        QTest::newRow("1500x900") << QSize(1500, 900) << false;
        // The height alone is enough: the width is ample, but 880 is too low where 900 was not.
        QTest::newRow("1920x880") << QSize(1920, 880) << true;
        QTest::newRow("1499x2000") << QSize(1499, 2000) << true;
    }

    void small_screen_rule()
    {
        QFETCH(QSize, available);
        QFETCH(bool, small);
        QCOMPARE(MainWindow::needs_small_screen_layout(available), small);
    }

    void no_screen_gives_plain_layout() { QVERIFY(!MainWindow::needs_small_screen_layout(std::nullopt)); }

    void layout_follows_the_screen()
    {
        // The offscreen screen is 800 x 600: the small-screen layout with a scroll area.
        MainWindow window;
        QCOMPARE(window.use_small_screen_scroll, true);
        QVERIFY(window.main_scroll_area != nullptr);
        // The scroll area takes the place of the central widget, and the content sits inside it.
        // Code that expects the content to be the central widget would fail in this layout.
        QCOMPARE(window.centralWidget(), static_cast<QWidget*>(window.main_scroll_area));
        QCOMPARE(window.main_scroll_area->widget(), window.content_widget);
        QVERIFY(window.main_scroll_area->widgetResizable());
        QCOMPARE(window.main_scroll_area->frameShape(), QFrame::NoFrame);
    }

    void disabled_buttons_keep_their_colours()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The log folder button stays enabled, as the enabled counterpart for the text comparison
        // below.
        window.convert_button->setEnabled(false);
        window.preview_button->setEnabled(false);
        QCoreApplication::processEvents();
        // A disabled button would normally be drawn in the style's grey. Here the face has to keep
        // exactly the colour it is given when enabled.
        QCOMPARE(face_colour(window.convert_button), QColor(0x0f, 0x6c, 0xbd));
        QCOMPARE(face_colour(window.preview_button), QColor(0xf8, 0xf9, 0xfa));
        // Grey text on the disabled secondary button, dark text on the enabled one.
        const int disabled_text = darkest_level(window.preview_button);
        // A band instead of one value, since the darkest pixel of blended text varies with the
        // font. The measured level is printed if the check fails.
        QVERIFY2(disabled_text >= 0x90 && disabled_text <= 0xa8, qPrintable(QString::number(disabled_text)));
        QVERIFY(darkest_level(window.log_folder_button) < 0x60);
    }

    void display_path_is_native()
    {
#ifdef Q_OS_WIN
        QCOMPARE(gui::windows_display_path(QStringLiteral("D:/Music/Album")),
                 QStringLiteral("D:\\Music\\Album"));
#else
        // Outside Windows a backslash is an ordinary character in a file name, so it must not be
        // changed.
        QCOMPARE(gui::windows_display_path(QStringLiteral("/home/user/Music/A\\B")),
                 QStringLiteral("/home/user/Music/A\\B"));
#endif
        QCOMPARE(gui::windows_display_path(QStringLiteral("Album")), QStringLiteral("Album"));
    }

    void splash_fits_and_rounds_the_picture_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("expected");
        // The longer side becomes 420 and the other follows: 840 x 630 is halved to 420 x 315.
        QTest::newRow("landscape") << QSize(840, 630) << QSize(420, 315);
        QTest::newRow("portrait") << QSize(630, 840) << QSize(315, 420);
        QTest::newRow("square") << QSize(1000, 1000) << QSize(420, 420);
        QTest::newRow("missing") << QSize() << QSize(420, 420);
    }

    void splash_fits_and_rounds_the_picture()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, expected);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("splash.png"));
        // An invalid size means that no file is written, yet the path is still passed on. The
        // result is then expected to be a black 420 x 420 square.
        if (picture.isValid()) {
            QImage image(picture, QImage::Format_RGB32);
            image.fill(Qt::white);
            QVERIFY(image.save(file));
        }
        const QImage rounded = rounded_splash_pixmap(file).toImage();
        QCOMPARE(rounded.size(), expected);
        // Corners lie outside the 72-pixel rounding; the centre is the picture (or black).
        QCOMPARE(qAlpha(rounded.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(rounded.pixel(rounded.width() - 1, rounded.height() - 1)), 0);
        // Still outside the curve: the rounding's centre is at (72, 72), and (10, 10) is about 88
        // pixels from it, more than the radius of 72.
        QCOMPARE(qAlpha(rounded.pixel(10, 10)), 0);
        const QRgb centre = rounded.pixel(rounded.width() / 2, rounded.height() / 2);
        QCOMPARE(qAlpha(centre), 255);
        QCOMPARE(qGray(centre), picture.isValid() ? 255 : 0);
        // Here the curve has just met the straight top edge, so the pixel must be fully opaque. A
        // larger radius would leave it transparent.
        QCOMPARE(qAlpha(rounded.pixel(72, 0)), 255);
    }
};

QTEST_MAIN(MainWindowShellTest)
#include "main_window_shell_test.moc"
