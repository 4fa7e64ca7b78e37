// Conversion control shared by both modes: start, cancel, outcome, end of run, closing.
#include "window/main_window.h"

#include "engine/errors.h"
#include "engine/work_area.h"
#include "jobs/album_conversion_worker.h"
#include "jobs/conversion_worker.h"
#include "jobs/outcome_texts.h"
#include "window/standard_cover_declined.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>

namespace gui {
// Takes a conversion from its start through cancelling and result to the final reset of the
// window. A worker object runs on its own QThread, its result signals come back to the GUI thread
// to be logged and shown, and conversion_finished then unlocks the controls for either mode. The
// members worker, worker_thread and conversion_underway carry the state of the run: both pointers
// must be set before connect_worker_cleanup, and that call must come before the thread starts.
// Closing the window is refused while the thread runs.
void MainWindow::start_conversion()
{
    // One conversion at a time: the previous one is over only after conversion_finished.
    if (conversion_underway)
        return;
    if (is_batch_mode())
        start_batch_conversion();
    else
        start_single_conversion();
}

void MainWindow::start_single_conversion()
{
    converter::cleanup_temp_files();

    QString mp3_file;
    QString cover_file;
    QString output_file;
    QString profile_name;
    const QString input_title = QStringLiteral("入力内容を確認してください");
    try {
        std::tie(mp3_file, cover_file, output_file, profile_name) = validate_single_inputs();
    } catch (const StandardCoverDeclined&) {
        // Ends the start without a message box, unlike the two handlers below.
        return;
    } catch (const converter::ConversionError& error) {
        QMessageBox::warning(this, input_title, error.message());
        return;
    } catch (...) {
        // Anything else (an unreadable folder while looking for a cover, say) stops the start too.
        QMessageBox::warning(this, input_title, converter::current_general_error_text());
        return;
    }

    if (!confirm_single_overwrite(output_file))
        return;

    // Noted before the thread starts, because the result handlers later give write_conversion_log
    // only a result and its details.
    prepare_log_info(LOG_MODE_SINGLE, mp3_file, output_file, profile_name);
    set_controls_enabled(false);
    cancel_button->show();
    cancel_button->setEnabled(true);
    // A range of 0 to 0 makes Qt show a busy bar without a percentage. conversion_finished
    // recognises this state by a maximum of 0.
    progress_bar->setRange(0, 0);
    // Replaces the cancel text that an earlier cancelled run may have left in the bar.
    progress_bar->setFormat(QStringLiteral("%p%"));

    auto* thread = new QThread(this);
    // Created without a parent, since Qt refuses to move an object that has one to another thread.
    auto* single_worker = new ConversionWorker(mp3_file, cover_file, output_file, profile_name);
    worker_thread = thread;
    worker = single_worker;
    single_worker->moveToThread(thread);

    // The worker lives on the new thread, so run executes there. The window lives on the GUI
    // thread, so the three result signals below are queued back to it, where opening message boxes
    // is allowed.
    connect(thread, &QThread::started, single_worker, &ConversionWorker::run);
    connect(single_worker, &ConversionWorker::completed, this, &MainWindow::single_conversion_completed);
    connect(single_worker, &ConversionWorker::failed, this, &MainWindow::conversion_failed);
    connect(single_worker, &ConversionWorker::cancelled, this, &MainWindow::single_conversion_cancelled);
    connect_worker_cleanup();

    thread->start();
}

bool MainWindow::confirm_single_overwrite(const QString& output_path)
{
    // With no file at the target there is nothing to ask. Otherwise No is the default button, and
    // any answer but Yes stops the start before the log details or controls are touched.
    if (!QFileInfo::exists(output_path))
        return true;
    const QString text =
        QStringLiteral("保存先に同じ名前のMP4がすでに存在します。\n\n%1\n\n"
                       "上書きすると、変換が正常完了した時点で既存MP4と置き換わります。\n"
                       "キャンセルや変換失敗の場合は既存MP4を保護します。\n\n上書きしますか？")
            .arg(windows_display_path(output_path));
    return QMessageBox::warning(this, QStringLiteral("既存MP4の上書き確認"), text,
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void MainWindow::connect_worker_cleanup()
{
    // Copied into locals because the lambda below runs on the ending thread, where it should not
    // read members that the GUI thread resets.
    QThread* thread = worker_thread;
    CancellableWorker* running = worker;
    QThread* gui_thread = this->thread();
    // Stays true until conversion_finished has run on the GUI thread, which is later than the end
    // of the thread itself. A new start in that gap is therefore refused.
    conversion_underway = true;

    // Both worker kinds declare their own finished() signal, hence the connection by signature.
    // quit() is thread-safe, so the thread stops without a trip through the GUI thread.
    connect(running, SIGNAL(finished()), thread, SLOT(quit()), Qt::DirectConnection);

    // The worker is handed back to the GUI thread as its thread ends and released there. The
    // window reaches it (to set the cancel flag) only on the GUI thread, so it can never meet a
    // worker that another thread is just destroying.
    connect(
        thread, &QThread::finished, thread,
        [running, gui_thread] {
            // Qt lets an object be moved away only from the thread it lives in. The direct
            // connection makes this lambda run on the ending thread, which is that thread.
            running->moveToThread(gui_thread);
            // Posted after the move, so the deletion is carried out by the event loop of the GUI
            // thread.
            running->deleteLater();
        },
        Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, &MainWindow::conversion_finished);
}

void MainWindow::single_conversion_completed(const QString& output_path, const QString& title,
                                             const QString& artist, const QString& album,
                                             const QString& profile_name)
{
    const QString shown_output = windows_display_path(output_path);
    // Written before the check below, so a run whose message box is skipped still gets its log
    // entry.
    const std::optional<QString> log_path =
        write_conversion_log(RESULT_SUCCESS, single_success_details(title, artist, album, shown_output));
    if (nobody_to_answer())
        return;
    QMessageBox::information(this, QStringLiteral("変換完了"),
                             single_success_message(profile_name, shown_output) +
                                 log_note(windows_display_path(log_path)));
}

void MainWindow::single_conversion_cancelled(const QStringList& left_behind)
{
    // Leaves an empty bar of 0 out of 1. This is done before the message box opens, because the
    // box runs its own event loop and conversion_finished may be delivered inside it.
    progress_bar->setRange(0, 1);
    progress_bar->setValue(0);
    progress_bar->setFormat(QStringLiteral("キャンセル"));
    const std::optional<QString> log_path =
        write_conversion_log(RESULT_CANCELLED, single_cancel_details(left_behind));
    if (nobody_to_answer())
        return;
    QMessageBox::information(this, QStringLiteral("キャンセル完了"),
                             single_cancel_message(left_behind) + log_note(windows_display_path(log_path)));
}

void MainWindow::conversion_failed(const QString& message)
{
    const std::optional<QString> log_path = write_conversion_log(RESULT_FAILED, message);
    if (nobody_to_answer())
        return;
    QMessageBox::critical(this, QStringLiteral("変換エラー"),
                          failure_message(message, windows_display_path(log_path)));
}

void MainWindow::conversion_finished()
{
    conversion_underway = false;
    // A bar still in the busy range becomes 1 of 1, which stops the animation. After a cancelled
    // single run the maximum is already 1, so the empty bar and its text stay.
    if (progress_bar->maximum() == 0) {
        progress_bar->setRange(0, 1);
        progress_bar->setValue(1);
    }
    converter::cleanup_temp_files();
    cancel_button->hide();
    // Cancelling disables the button, so it is made usable again here while hidden.
    cancel_button->setEnabled(true);
    set_controls_enabled(true);
    worker = nullptr;
    worker_thread = nullptr;
    // A shutdown requested during the run waits for this point, when the controls and both
    // pointers have been reset.
    if (shutdown_exit_code)
        finish_shut_down();
}

void MainWindow::request_conversion_cancel()
{
    if (!worker)
        return;
    // Only the album worker gets its own wording. Any other worker, a single conversion included,
    // gets the text that begins with the batch case.
    const QString consequence = qobject_cast<AlbumConversionWorker*>(worker.data())
                                    ? QStringLiteral("作成中の未完成のアルバム動画は削除します。")
                                    : QStringLiteral("一括変換の場合、すでに完了したMP4は残し、"
                                                     "現在変換中の未完成MP4と残りの処理を中止します。");
    const auto answer = QMessageBox::question(this, QStringLiteral("変換のキャンセル"),
                                              QStringLiteral("現在の変換を停止しますか？\n\n") + consequence,
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // The conversion may have ended while the question was open.
    if (!worker)
        return;
    // This only asks the worker to stop. The controls stay locked until conversion_finished, and
    // disabling the button keeps the question from being raised again meanwhile.
    worker->request_cancel();
    cancel_button->setEnabled(false);
}

void MainWindow::set_controls_enabled(bool enabled)
{
    const QList<QWidget*> controls = {
        single_mode_radio,    batch_mode_radio,    mp3_edit,
        cover_edit,           output_edit,         mp3_button,
        cover_button,         output_button,       input_folder_edit,
        output_folder_edit,   input_folder_button, auto_output_checkbox,
        album_video_checkbox, fhd_radio,           sd_radio,
        preview_button,       convert_button,
    };
    for (QWidget* control : controls)
        control->setEnabled(enabled);
    // Handled outside the list because it needs two conditions: after a run with the automatic
    // folder ticked, every control in the list comes back but this button stays disabled.
    output_folder_button->setEnabled(enabled && !auto_output_checkbox->isChecked());
}

// Follows the thread itself, so it can turn false slightly before conversion_underway does.
bool MainWindow::is_conversion_running() const
{
    return worker_thread && worker_thread->isRunning();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (is_conversion_running()) {
        QMessageBox::information(this, QStringLiteral("変換中です"),
                                 QStringLiteral("変換が完了してから終了してください。"));
        event->ignore();
        return;
    }
    converter::cleanup_temp_files();
    try {
        save_settings();
    } catch (...) {
        // Settings that cannot be saved must not keep the window from closing.
    }
    event->accept();
}

} // namespace gui
