/*
 * Runs the main window's preview with real files and checks the dialog, the files made for it and
 * the fields it must leave alone. The boxes and the dialog open while show_conversion_preview
 * runs, so a test queues its answers in a ModalAnswerer before the call. An answer works on the
 * open dialog, copies what can only be seen then into variables of the test and closes it. After
 * the call the tests compare those copies and look for files left in the work areas. The size rule
 * and the scaling label are also tested on their own, without a dialog.
 */
#include "engine/work_area.h"
#include "support/fixtures.h"
#include "window/main_window.h"
#include "window/responsive_preview_label.h"
#include "window_test_support.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using gui::MainWindow;
using gui::ResponsivePreviewLabel;
using testing_support::TempFolder;
using window_testing::ModalAnswerer;

namespace {

// Files left in a work area (none when the folder is gone).
QStringList files_in(const QString& folder)
{
    // Lists only the top level, sorted by name, and includes folders, so a forgotten empty
    // subfolder counts as something left. Hidden entries are not listed.
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

// What the answer saw of the preview dialog while it was open.
struct SeenPreview {
    QString title;
    QSize size;
    QSize expected_size; // from the main window's height and screen while the dialog was open
    QSize minimum_size;
    bool maximize_button = false;
    QString note;
    QSize picture_size;
    // The size of the unscaled frame the label keeps, while picture_size is what it shows at the
    // moment.
    QSize original_size;
    QStringList work_area_files;
    QMargins margins;
    // Like the false flags, a value that no check accepts: if the answer never ran, the comparison
    // with 8 fails.
    int spacing = -1;
    bool note_wraps = false;
    bool frameless_resizable_scroll = false;
};

// Records the open preview dialog, then closes it with its "閉じる" button.
ModalAnswerer::Answer record_and_close(SeenPreview& seen)
{
    // The lambda keeps a reference, so the SeenPreview has to outlive the answerer. The tests
    // declare it first for that reason.
    return [&seen](QWidget* widget) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        QVERIFY(dialog);
        seen.title = dialog->windowTitle();
        seen.size = dialog->size();
        const QWidget* window = dialog->parentWidget();
        const QScreen* screen = window->screen();
        // Uses the same static rule that dialog_size_rule checks with fixed numbers, so this only
        // shows that the dialog applies it to the real window and screen.
        seen.expected_size = MainWindow::preview_dialog_size(
            window->height(),
            screen ? std::optional<QSize>(screen->availableGeometry().size()) : std::nullopt);
        seen.minimum_size = dialog->minimumSize();
        seen.maximize_button = dialog->windowFlags().testFlag(Qt::WindowMaximizeButtonHint);
        auto* label = dialog->findChild<ResponsivePreviewLabel*>();
        QVERIFY(label);
        seen.picture_size = label->pixmap().size();
        seen.original_size = label->original_pixmap.size();
        // The search for QLabel finds the picture label too, as it is one itself; it is skipped,
        // and the text of the other label is the note.
        for (QLabel* other : dialog->findChildren<QLabel*>()) {
            if (other != label)
                seen.note = other->text();
        }
        // Read now because the preview may use a work area of its own, and temp_dir() names the
        // default one again afterwards.
        seen.work_area_files = files_in(converter::temp_dir());
        seen.margins = dialog->layout()->contentsMargins();
        seen.spacing = dialog->layout()->spacing();
        // The note has to be the first item of the layout; with another widget there note_wraps
        // stays false.
        if (auto* note = qobject_cast<QLabel*>(dialog->layout()->itemAt(0)->widget()))
            seen.note_wraps = note->wordWrap();
        if (auto* scroll = dialog->findChild<QScrollArea*>())
            seen.frameless_resizable_scroll =
                scroll->frameShape() == QFrame::NoFrame && scroll->widgetResizable();
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
            if (button->text() == QStringLiteral("閉じる")) {
                // The click closes the dialog, so nothing may touch it afterwards.
                button->click();
                return;
            }
        }
        // Reached only if no button carries the expected text; the dialog is closed all the same,
        // so that the test can finish and report.
        dialog->reject();
    };
}

} // namespace

class PreviewDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { window_testing::isolate_test_environment(); }

    void dialog_size_rule_data()
    {
        QTest::addColumn<int>("window_height");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("expected");
        // The width grows with the window's height at 16:9: from 600 here to 900 in the last row
        // is 300 more, and 840 becomes 1373, which is 533 more.
        QTest::newRow("ordinary window on a large screen") << 600 << QSize(1920, 1080) << QSize(840, 600);
        // A height of 420 is raised to 520, and the width to 760.
        QTest::newRow("low window takes the minimum") << 420 << QSize(1920, 1080) << QSize(760, 520);
        // The height is cut to 840, 60 below the available 900. The width stays 1373, the same as
        // without a screen, so it follows the window's height and not the cut one.
        QTest::newRow("tall window limited by the screen") << 900 << QSize(1500, 900) << QSize(1373, 840);
        // 60 below the available 500 would be 440, but the height does not go below 500.
        QTest::newRow("tiny screen keeps the floor") << 600 << QSize(800, 500) << QSize(760, 500);
        QTest::newRow("no screen known") << 900 << QSize() << QSize(1373, 900);
    }

    void dialog_size_rule()
    {
        QFETCH(int, window_height);
        QFETCH(QSize, available);
        QFETCH(QSize, expected);
        // The table marks an unknown screen with an invalid QSize, which becomes an empty optional
        // here. A size of -1 x -1 must not reach the rule as if it were a real screen.
        const std::optional<QSize> screen =
            available.isValid() ? std::optional<QSize>(available) : std::nullopt;
        QCOMPARE(MainWindow::preview_dialog_size(window_height, screen), expected);
    }

    void label_scales_from_the_original_and_keeps_proportions()
    {
        // Fine stripes: a picture scaled down and up again loses them, one scaled from the
        // original keeps them.
        QImage image(1920, 1080, QImage::Format_RGB32);
        // Columns alternate between black and white, one pixel wide, the finest detail a picture
        // can hold and the first to blur when it is scaled down.
        for (int x = 0; x < image.width(); ++x) {
            const QRgb colour = (x % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            for (int y = 0; y < image.height(); ++y)
                image.setPixel(x, y, colour);
        }
        const QPixmap original = QPixmap::fromImage(image);
        ResponsivePreviewLabel label(original);
        QCOMPARE(label.alignment(), Qt::AlignCenter);
        QCOMPARE(label.minimumSize(), QSize(640, 360));
        QCOMPARE(label.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(label.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

        // Qt puts off the resize event of a hidden widget until it is shown, so without this the
        // label would not rescale below.
        label.show();
        const auto resize_to = [&label](QSize size) {
            label.resize(size);
            QApplication::processEvents();
        };
        resize_to(QSize(1000, 1000));
        // The width is the limit: 1000 * 1080 / 1920 = 562.5, which comes out as 562 rows.
        QCOMPARE(label.pixmap().size(), QSize(1000, 562));
        resize_to(QSize(640, 360));
        QCOMPARE(label.pixmap().size(), QSize(640, 360));
        // Grows again after the smallest size. A label that scaled its current 640 x 360 picture
        // would have lost the stripes by now and differ from the expected image.
        resize_to(QSize(1600, 900));
        // Both images are brought to one format, since QImage treats images of different formats
        // as unequal even if they look the same.
        const QImage shown = label.pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected =
            original.scaled(QSize(1600, 900), Qt::KeepAspectRatio, Qt::SmoothTransformation)
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shown, expected);

        // Braces are needed: with parentheses this line would declare a function. A label without
        // a picture has to take a resize and stay empty.
        ResponsivePreviewLabel empty{QPixmap()};
        empty.show();
        empty.resize(800, 450);
        QApplication::processEvents();
        QVERIFY(empty.pixmap().isNull());
    }

    void single_without_mp3_warns_and_shows_no_dialog()
    {
        MainWindow window;
        ModalAnswerer answerer;
        answerer.click(QMessageBox::Ok);
        // All fields of the new window are empty, so the missing MP3 is reported before anything
        // else is asked.
        window.show_conversion_preview();
        QCOMPARE(answerer.seen().size(), size_t(1));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("プレビューできません"));
        QCOMPARE(answerer.seen()[0].text, QStringLiteral("MP3ファイルを選択してください。"));
        QCOMPARE(answerer.seen()[0].icon, QMessageBox::Warning);
    }

    void single_preview_shows_the_frame_and_leaves_no_files_data()
    {
        QTest::addColumn<bool>("with_output");
        QTest::addColumn<bool>("sd");
        // The two settings change together, so two rows cover both work areas and both profiles.
        QTest::newRow("no output field: default work area, FHD") << false << false;
        QTest::newRow("output field: work area beside the output, SD") << true << true;
    }

    void single_preview_shows_the_frame_and_leaves_no_files()
    {
        QFETCH(bool, with_output);
        QFETCH(bool, sd);
        TempFolder folder;
        const QString mp3 = folder.file(QStringLiteral("music/Song.mp3"));
        const QString cover = folder.file(QStringLiteral("pictures/art.png"));
        QVERIFY(testing_support::copy_sample_mp3(mp3));
        QVERIFY(testing_support::write_picture(cover, 600, 400));
        const QString output_folder = folder.file(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(output_folder));
        const QString output = with_output ? output_folder + QStringLiteral("/Song_old.mp4") : QString();

        MainWindow window;
        QTest::qWait(150); // the start-up sizing passes run from timers
        // Fixes the height the dialog's size is worked out from.
        window.resize(900, 600);
        (sd ? window.sd_radio : window.fhd_radio)->setChecked(true);
        // The spaces in front must not keep the song from being found, and the field must still
        // hold them afterwards, as checked at the end.
        window.mp3_edit->setText(QStringLiteral("  ") + mp3);
        window.cover_edit->setText(cover);
        window.output_edit->setText(output);

        SeenPreview seen;
        ModalAnswerer answerer;
        answerer.add(record_and_close(seen));
        window.show_conversion_preview();
        QVERIFY(answerer.wait_until_answered());
        QCOMPARE(answerer.seen().size(), size_t(1));

        const QString profile = sd ? QStringLiteral("SD") : QStringLiteral("FHD");
        QCOMPARE(seen.title, QStringLiteral("変換前プレビュー - ") + profile);
        QCOMPARE(seen.size, seen.expected_size);
        QCOMPARE(seen.minimum_size, QSize(700, 500));
        QVERIFY(seen.maximize_button);
        QCOMPARE(seen.note, QStringLiteral("Song.mp3"));
        QCOMPARE(seen.margins, QMargins(12, 12, 12, 12));
        QCOMPARE(seen.spacing, 8);
        QVERIFY(seen.note_wraps);
        QVERIFY(seen.frameless_resizable_scroll);
        QCOMPARE(seen.original_size, sd ? QSize(720, 480) : QSize(1920, 1080));
        QVERIFY(!seen.picture_size.isEmpty());
        // The frame's proportions survive the scaling (within a pixel of rounding).
        const double expected_ratio = sd ? 1.5 : 16.0 / 9.0;
        // One pixel of rounding in the height shifts the matching width by the ratio, and the
        // width itself may be off by one more. For 16:9 that allows about 2.8 pixels.
        QVERIFY(qAbs(seen.picture_size.width() - seen.picture_size.height() * expected_ratio) <=
                expected_ratio + 1);

        // The still was composed where the output field says, and nothing is left anywhere.
        const QString used_area =
            with_output ? output_folder + QStringLiteral("/temp") : converter::fallback_temp_dir();
        // Files were there while the dialog was open. Without this check, the empty folders below
        // could also mean that nothing had ever been written.
        QVERIFY(!seen.work_area_files.isEmpty());
        QVERIFY2(files_in(used_area).isEmpty(), qPrintable(files_in(used_area).join(u',')));
        QVERIFY(files_in(converter::fallback_temp_dir()).isEmpty());
        // The work area is shared by the whole process, so a preview has to set it back; otherwise
        // the next one without an output path would work in this folder.
        QCOMPARE(converter::temp_dir(), converter::fallback_temp_dir());

        // No field is touched by a preview.
        QCOMPARE(window.mp3_edit->text(), QStringLiteral("  ") + mp3);
        QCOMPARE(window.cover_edit->text(), cover);
        QCOMPARE(window.output_edit->text(), output);
        // A dialog that was only hidden would still be found as a child, so this shows that it was
        // destroyed.
        QVERIFY(!window.findChild<QDialog*>());
    }

    void empty_cover_asks_for_the_standard_cover_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("No: nothing shown") << false;
        QTest::newRow("Yes: preview with the standard cover") << true;
    }

    void empty_cover_asks_for_the_standard_cover()
    {
        QFETCH(bool, accept);
        TempFolder folder;
        const QString mp3 = folder.file(QStringLiteral("Plain.mp3"));
        QVERIFY(testing_support::copy_sample_mp3(mp3));
        // A common cover beside the MP3 is not used once the field was emptied by hand.
        QVERIFY(testing_support::write_picture(folder.file(QStringLiteral("cover.jpg")), 300, 300));
        const QString output = folder.file(QStringLiteral("Plain_FHD.mp4"));

        MainWindow window;
        window.mp3_edit->setText(mp3);
        // Cleared after the MP3 is set, so the field is empty when the preview starts, whatever
        // setting the song may have filled in.
        window.cover_edit->clear();
        window.output_edit->setText(output);

        SeenPreview seen;
        ModalAnswerer answerer;
        // Answers are used in the order they were added: first the question about the cover, then,
        // after a Yes, the dialog. After a No nothing more may open, so no second answer is
        // queued.
        answerer.click(accept ? QMessageBox::Yes : QMessageBox::No);
        if (accept)
            answerer.add(record_and_close(seen));
        window.show_conversion_preview();
        QVERIFY(answerer.wait_until_answered());

        QCOMPARE(answerer.seen().size(), size_t(accept ? 2 : 1));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("ジャケット画像がありません"));
        if (accept)
            QCOMPARE(seen.title, QStringLiteral("変換前プレビュー - FHD"));
        // Accepting the standard cover applies to this preview alone and writes nothing into the
        // field.
        QVERIFY(window.cover_edit->text().isEmpty());
        QCOMPARE(window.output_edit->text(), output);
        QVERIFY(files_in(folder.file(QStringLiteral("temp"))).isEmpty());
        QVERIFY(files_in(converter::fallback_temp_dir()).isEmpty());
    }

    void batch_preview_with_automatic_folder_creates_no_output_folder()
    {
        TempFolder folder;
        const QString input = folder.file(QStringLiteral("Album"));
        // b.mp3 is made before a.mp3, so the a.mp3 expected in the note shows that the first song
        // goes by name and not by the order of creation.
        QVERIFY(testing_support::copy_sample_mp3(input + QStringLiteral("/b.mp3")));
        QVERIFY(testing_support::copy_sample_mp3(input + QStringLiteral("/a.mp3")));
        QVERIFY(testing_support::write_picture(input + QStringLiteral("/folder.png"), 400, 400));

        MainWindow window;
        window.batch_mode_radio->setChecked(true);
        window.input_folder_edit->setText(input);
        window.auto_output_checkbox->setChecked(true);

        SeenPreview seen;
        ModalAnswerer answerer;
        answerer.add(record_and_close(seen));
        window.show_conversion_preview();
        QVERIFY(answerer.wait_until_answered());

        QCOMPARE(seen.title, QStringLiteral("変換前プレビュー - FHD"));
        QCOMPARE(seen.note, QStringLiteral("一括変換の先頭曲：a.mp3"));
        // The preview fills in the automatic folder, Album with _MP4 added, but must not create
        // it. The work area therefore cannot lie inside it.
        QCOMPARE(window.output_folder_edit->text(),
                 gui::windows_display_path(input + QStringLiteral("_MP4")));
        QVERIFY(!QFileInfo::exists(input + QStringLiteral("_MP4")));
        QVERIFY(files_in(converter::fallback_temp_dir()).isEmpty());
        // The input folder holds just what the test put there. files_in sorts by name, so the list
        // can be compared in this order.
        QCOMPARE(files_in(input), QStringList({QStringLiteral("a.mp3"), QStringLiteral("b.mp3"),
                                               QStringLiteral("folder.png")}));
    }

    void batch_preview_with_typed_output_folder_keeps_only_that_folder()
    {
        TempFolder folder;
        const QString input = folder.file(QStringLiteral("Album"));
        // Neither Videos nor New exists yet, so the preview has to create both levels.
        const QString output = folder.file(QStringLiteral("Videos/New"));
        QVERIFY(testing_support::copy_sample_mp3(input + QStringLiteral("/song.mp3")));
        QVERIFY(testing_support::write_picture(input + QStringLiteral("/song.jpg"), 500, 300));

        MainWindow window;
        window.batch_mode_radio->setChecked(true);
        window.input_folder_edit->setText(input);
        window.output_folder_edit->setText(output);

        QString title;
        QStringList work_area_files;
        ModalAnswerer answerer;
        answerer.add([&](QWidget* dialog) {
            title = dialog->windowTitle();
            work_area_files = files_in(converter::temp_dir());
            // Closes with Escape instead of the button: the clean-up has to happen on this way out
            // too.
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        window.show_conversion_preview();
        QVERIFY(answerer.wait_until_answered());

        QCOMPARE(title, QStringLiteral("変換前プレビュー - FHD"));
        QVERIFY(!work_area_files.isEmpty());
        QVERIFY(!window.findChild<QDialog*>());
        QVERIFY(QFileInfo(output).isDir());
        // The typed folder stays but is empty. files_in also lists folders, so a leftover "temp"
        // in it would fail here.
        QVERIFY(files_in(output).isEmpty());
    }

    void batch_errors_are_reported_without_dialog_data()
    {
        QTest::addColumn<bool>("with_input");
        QTest::addColumn<QString>("message");
        QTest::newRow("no input folder") << false << QStringLiteral("入力フォルダーを選択してください。");
        // The folder does hold a song, but neither it nor the folder has a picture, so no song is
        // left to preview.
        QTest::newRow("no song with a picture")
            << true << QStringLiteral("プレビューできる変換対象がありません。");
    }

    void batch_errors_are_reported_without_dialog()
    {
        QFETCH(bool, with_input);
        QFETCH(QString, message);
        TempFolder folder;
        const QString input = folder.file(QStringLiteral("Bare"));
        QVERIFY(testing_support::copy_sample_mp3(input + QStringLiteral("/only.mp3")));

        MainWindow window;
        window.batch_mode_radio->setChecked(true);
        // The song exists in both rows; only the field decides whether the preview gets to see it.
        window.input_folder_edit->setText(with_input ? input : QString());
        window.output_folder_edit->setText(folder.file(QStringLiteral("out")));

        ModalAnswerer answerer;
        answerer.click(QMessageBox::Ok);
        window.show_conversion_preview();
        QVERIFY(answerer.wait_until_answered());
        QCOMPARE(answerer.seen().size(), size_t(1));
        QCOMPARE(answerer.seen()[0].title, QStringLiteral("プレビューできません"));
        QCOMPARE(answerer.seen()[0].text, message);
        // Also holds if the folder was never made, because listing a missing folder gives nothing.
        QVERIFY(files_in(folder.file(QStringLiteral("out/temp"))).isEmpty());
        QCOMPARE(converter::temp_dir(), converter::fallback_temp_dir());
    }

    void resizing_the_dialog_moves_the_picture_with_it()
    {
        TempFolder folder;
        const QString mp3 = folder.file(QStringLiteral("Big.mp3"));
        const QString cover = folder.file(QStringLiteral("huge.jpg"));
        QVERIFY(testing_support::copy_sample_mp3(mp3));
        QVERIFY(testing_support::write_picture(cover, 3000, 3000));

        MainWindow window;
        window.mp3_edit->setText(mp3);
        window.cover_edit->setText(cover);

        QList<QSize> picture_sizes;
        bool scroll_bar_when_small = false;
        ModalAnswerer answerer;
        answerer.add([&](QWidget* widget) {
            auto* dialog = qobject_cast<QDialog*>(widget);
            auto* label = dialog->findChild<ResponsivePreviewLabel*>();
            auto* scroll = dialog->findChild<QScrollArea*>();
            // From large to small, ending at the dialog's own minimum of 700 x 500.
            for (const QSize size : {QSize(1400, 900), QSize(800, 560), QSize(700, 500)}) {
                dialog->resize(size);
                // Lets the layout and the label's rescaling finish, so the size recorded next
                // belongs to the new dialog size.
                QApplication::processEvents();
                picture_sizes.append(label->pixmap().size());
            }
            // Smaller than the picture's minimum: the scroll area takes over.
            dialog->setMinimumSize(0, 0);
            // Possible only because the minimum was lifted on the line above. The label still
            // insists on 640 x 360, so it no longer fits into a dialog 420 wide.
            dialog->resize(420, 320);
            QApplication::processEvents();
            // A range above zero means there is something to scroll to, which does not depend on
            // how the style draws the bar.
            scroll_bar_when_small = scroll->horizontalScrollBar()->maximum() > 0;
            dialog->accept();
        });
        window.show_conversion_preview();
        QVERIFY(answerer.wait_until_answered());

        QCOMPARE(picture_sizes.size(), 3);
        // The first step has to shrink the picture. The next may leave it equal, since the label
        // can already be at its minimum size by then.
        QVERIFY(picture_sizes[0].width() > picture_sizes[1].width());
        QVERIFY(picture_sizes[1].width() >= picture_sizes[2].width());
        for (const QSize size : picture_sizes) {
            // One side reaching its minimum is enough: a picture that keeps its proportions fills
            // the label in one direction and may fall a little short in the other.
            QVERIFY(size.width() >= 640 || size.height() >= 360);
            // Compares the proportions in whole numbers, where one row of rounding counts 16. For
            // 1000 x 562 it is 9000 - 8992 = 8, within the limit.
            QVERIFY(qAbs(size.width() * 9 - size.height() * 16) <= 16);
        }
        QVERIFY(scroll_bar_when_small);
        QVERIFY(files_in(converter::fallback_temp_dir()).isEmpty());
    }
};

QTEST_MAIN(PreviewDialogTest)
#include "preview_dialog_test.moc"
