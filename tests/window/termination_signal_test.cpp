// The window ending on SIGTERM, SIGINT or SIGHUP, wired as the application wires it: the signal is
// raised in this very process, a running conversion is cancelled without a question, the work
// area is cleaned, the settings are saved and the event loop ends with 128 + the signal.
#include "app/termination_signals.h"
#include "batch_test_support.h"
#include "engine/work_area.h"
#include "jobs/log_location.h"
#include "support/fixtures.h"
#include "window/main_window.h"
#include "window/settings_keys.h"
#include "window_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTimer>
#include <QtTest>

#include <csignal>

using gui::MainWindow;
using testing_support::TempFolder;
using window_testing::ModalAnswerer;

namespace {

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList titles(const ModalAnswerer& answerer)
{
    QStringList seen;
    for (const auto& box : answerer.seen())
        seen.append(box.title);
    return seen;
}

// Runs the application's event loop as main() does; a loop that never ends fails the test.
int run_event_loop()
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(60000);
    return QCoreApplication::exec();
}

} // namespace

class TerminationSignalTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { window_testing::isolate_test_environment(); }

    void cleanup()
    {
        gui::set_log_folder_for_testing(QString());
        QSettings(QStringLiteral("Brelmoth"), QStringLiteral("Kovalin")).clear();
    }

    void signal_ends_the_application_cleanly_data()
    {
        QTest::addColumn<QString>("activity");
        QTest::addColumn<int>("signal_number");
        QTest::addColumn<bool>("cancel_question_open");

        QTest::newRow("idle, SIGTERM") << "idle" << SIGTERM << false;
        QTest::newRow("single conversion, SIGHUP") << "single" << SIGHUP << false;
        QTest::newRow("single conversion with the cancel question open, SIGTERM")
            << "single" << SIGTERM << true;
        QTest::newRow("batch conversion, SIGINT") << "batch" << SIGINT << false;
    }

    void signal_ends_the_application_cleanly()
    {
        QFETCH(QString, activity);
        QFETCH(int, signal_number);
        QFETCH(bool, cancel_question_open);

        const batch_testing::FakeFfmpeg ffmpeg; // songs named "slow" run until stopped
        const TempFolder input;
        const TempFolder output;
        const TempFolder logs;
        gui::set_log_folder_for_testing(logs.path());
        QVERIFY(batch_testing::make_songs(input.path(), {QStringLiteral("a"), QStringLiteral("b_slow")}));
        QVERIFY(testing_support::write_bytes(output.file(QStringLiteral("b_slow_FHD.mp4")), "old"));

        MainWindow window;
        TerminationSignals termination_signals;
        connect(&termination_signals, &TerminationSignals::received, &window,
                &MainWindow::shut_down_on_signal);
        ModalAnswerer answerer;
        QStringList questions;
        QString remembered_key;
        QString remembered_value;

        if (activity == QLatin1String("idle")) {
            // Something a preview left in the default work area.
            converter::ensure_temp_dir();
            QVERIFY(testing_support::write_bytes(
                converter::preview_image_path(QStringLiteral("FHD"), input.file(QStringLiteral("a.mp3"))),
                "png"));
            window.mp3_edit->setText(input.file(QStringLiteral("a.mp3")));
            remembered_key = gui::KEY_SINGLE_MP3_FILE;
            remembered_value = input.file(QStringLiteral("a.mp3"));
        } else if (activity == QLatin1String("single")) {
            window.mp3_edit->setText(input.file(QStringLiteral("b_slow.mp3")));
            window.cover_edit->setText(input.file(QStringLiteral("b_slow.jpg")));
            window.output_edit->setText(output.file(QStringLiteral("b_slow_FHD.mp4")));
            answerer.click(QMessageBox::Yes); // overwrite
            questions << QStringLiteral("既存MP4の上書き確認");
            remembered_key = gui::KEY_SINGLE_MP3_FILE;
            remembered_value = input.file(QStringLiteral("b_slow.mp3"));
        } else {
            window.batch_mode_radio->setChecked(true);
            window.input_folder_edit->setText(input.path());
            window.output_folder_edit->setText(output.path());
            answerer.click_text(QStringLiteral("すべて上書き"));
            answerer.click(QMessageBox::Yes);
            questions << QStringLiteral("既存MP4の処理方法") << QStringLiteral("一括変換の確認");
            remembered_key = gui::KEY_BATCH_INPUT_FOLDER;
            remembered_value = input.path();
        }
        if (activity != QLatin1String("idle")) {
            window.convert_button->click();
            QVERIFY(answerer.wait_until_answered());
            QVERIFY(window_testing::wait_for([&] {
                return QFileInfo::exists(
                    testing_support::unfinished_video(output.path(), input.file(QStringLiteral("b_slow.mp3"))));
            }));
        }

        if (cancel_question_open) {
            // The signal comes while the user is still being asked whether to cancel.
            answerer.add([signal_number](QWidget*) { ::raise(signal_number); });
            QTimer::singleShot(0, window.cancel_button, &QPushButton::click);
            questions << QStringLiteral("変換のキャンセル");
        } else {
            ::raise(signal_number); // waits in the pipe until the event loop runs
        }
        QCOMPARE(run_event_loop(), 128 + signal_number);

        // No outcome box: only the questions asked before the signal.
        QCOMPARE(titles(answerer), questions);
        if (activity != QLatin1String("idle")) {
            // Cancelled as by the cancel button: logged, the unfinished MP4 gone, the old one kept.
            const QStringList written = entries(logs.path());
            QCOMPARE(written.size(), 1);
            const QString log = QString::fromUtf8(testing_support::read_bytes(logs.file(written.first())));
            QVERIFY2(log.contains(QStringLiteral("結果：キャンセル")), qPrintable(log));
            QStringList expected_outputs{QStringLiteral("b_slow_FHD.mp4")};
            if (activity == QLatin1String("batch"))
                expected_outputs.prepend(QStringLiteral("a_FHD.mp4"));
            QCOMPARE(entries(output.path()), expected_outputs);
            QCOMPARE(testing_support::read_bytes(output.file(QStringLiteral("b_slow_FHD.mp4"))),
                     QByteArray("old"));
        }
        // The work area is clean and back at the default; the settings were saved.
        QCOMPARE(converter::temp_dir(), converter::fallback_temp_dir());
        QCOMPARE(entries(converter::fallback_temp_dir()), QStringList());
        QCOMPARE(
            QSettings(QStringLiteral("Brelmoth"), QStringLiteral("Kovalin")).value(remembered_key).toString(),
            remembered_value);
        QVERIFY(window.worker_thread.isNull());
    }
};

QTEST_MAIN(TerminationSignalTest)
#include "termination_signal_test.moc"
