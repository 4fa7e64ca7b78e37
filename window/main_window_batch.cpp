// Batch conversion control: the questions before a batch, progress, completion and details.
#include "window/main_window.h"

#include "engine/converter.h"
#include "engine/errors.h"
#include "engine/work_area.h"
#include "jobs/batch_conversion_worker.h"
#include "jobs/batch_summary.h"
#include "jobs/outcome_texts.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QThread>
#include <QVBoxLayout>

namespace gui {

namespace {

const QString INPUT_PROBLEM_TITLE = QStringLiteral("入力内容を確認してください");
// Returned by confirm_batch_overwrite when the user cancels or planning fails. The start ends on
// it, so the worker only receives one of the other two modes.
const QString CANCEL_CHOICE = QStringLiteral("cancel");
// Keeps the question box at a readable height when many files exist; the rest are given as a
// number.
constexpr int OVERWRITE_LIST_LIMIT = 10;

QString progress_text(int percentage, int completed, int total)
{
    return QStringLiteral("%1%（%2/%3曲完了）").arg(percentage).arg(completed).arg(total);
}

// Plans the batch on the GUI thread, with standard covers off, to ask the questions before a
// start. Planning may fail in any way (an unreadable folder, a broken picture library): every
// failure is shown to the user and ends the start, never the program.
std::optional<converter::BatchPlan> plan_for_questions(MainWindow* window, const QString& input_folder,
                                                       const QString& output_folder)
{
    QString message;
    try {
        // The profile is read from the window at each call. Songs without a picture are expected
        // in the plan's missing list, which the first question of the start counts.
        return converter::build_batch_items(input_folder, output_folder, window->get_selected_profile(),
                                            false);
    } catch (const converter::ConversionError& error) {
        message = error.message();
    } catch (...) {
        message = converter::current_general_error_text();
    }
    QMessageBox::warning(window, INPUT_PROBLEM_TITLE, message);
    return std::nullopt;
}

} // namespace

void MainWindow::start_batch_conversion()
{
    QString input_folder;
    QString output_folder;
    QString profile_name;
    // Bad input is reported by an exception. It is turned into a box here, since exceptions must
    // not escape into Qt's event loop.
    try {
        std::tie(input_folder, output_folder, profile_name) = validate_batch_inputs();
    } catch (const converter::ConversionError& error) {
        QMessageBox::warning(this, INPUT_PROBLEM_TITLE, error.message());
        return;
    } catch (...) {
        QMessageBox::warning(this, INPUT_PROBLEM_TITLE, converter::current_general_error_text());
        return;
    }
    // Both kinds of job share the validated folders and profile; from here the album start asks
    // its own questions and creates its own worker.
    if (album_video_checkbox->isChecked()) {
        start_album_conversion(input_folder, output_folder, profile_name);
        return;
    }

    const std::optional<converter::BatchPlan> plan = plan_for_questions(this, input_folder, output_folder);
    if (!plan)
        return;
    converter::cleanup_temp_files();

    // Stays false both when no picture is missing and when the user answers No. Neither ends the
    // start: No only means that the songs without a picture are skipped.
    bool use_standard_for_missing = false;
    if (!plan->missing.isEmpty()) {
        const QString question =
            QStringLiteral("ジャケット画像がないMP3が%1曲あります。\n\n標準画像を使用して変換しますか？"
                           "\n\nYes：画像のない曲を標準画像で変換\nNo：画像のない曲をスキップ")
                .arg(plan->missing.size());
        use_standard_for_missing =
            QMessageBox::question(this, QStringLiteral("ジャケット画像がないMP3があります"), question,
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
    }

    // This plans the folder a second time to learn the output paths. A failure there has already
    // been shown to the user and arrives here as a cancel.
    const QString overwrite_mode = confirm_batch_overwrite(input_folder, output_folder);
    if (overwrite_mode == CANCEL_CHOICE)
        return;

    const QString policy = overwrite_mode == SKIP_EXISTING ? QStringLiteral("既存MP4：スキップ")
                                                           : QStringLiteral("既存MP4：すべて上書き");
    const QString output_mode =
        auto_output_checkbox->isChecked() ? QStringLiteral("自動生成") : QStringLiteral("任意指定");
    // All three texts go in with one arg() call, so a percent sign and digit in the folder's name
    // are not replaced by a later argument.
    const QString confirmation =
        QStringLiteral(
            "個別ジャケットを優先し、同名画像がない曲には共通・埋め込みジャケットを使用します。\n\n%1\n\n"
            "出力方法：%2\n出力先：\n%3\n\nこの内容で一括変換を開始しますか？")
            .arg(policy, output_mode, windows_display_path(output_folder));
    // No is the default button, so pressing Enter without reading does not start a long
    // conversion.
    if (QMessageBox::question(this, QStringLiteral("一括変換の確認"), confirmation,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;

    // Noted now because the slots that later write the log know only the result and the summary.
    prepare_log_info(LOG_MODE_BATCH, input_folder, output_folder, profile_name);
    converter::cleanup_temp_files();

    set_controls_enabled(false);
    cancel_button->setVisible(true);
    cancel_button->setEnabled(true);
    // The range is 0 to 1 rather than 0 to 0, which QProgressBar would draw as a busy indicator.
    // The first progress signal replaces it with the real total.
    progress_bar->setRange(0, 1);
    progress_bar->setValue(0);
    progress_bar->setFormat(progress_text(0, 0, 0));

    auto* thread = new QThread(this);
    // The overwrite mode is passed on as the string that the question returned. The worker has no
    // parent, which moveToThread requires.
    auto* batch_worker = new BatchConversionWorker(input_folder, output_folder, profile_name, overwrite_mode,
                                                   use_standard_for_missing);
    worker_thread = thread;
    worker = batch_worker;
    batch_worker->moveToThread(thread);

    // With the worker already moved, run executes in the new thread, while what it emits there
    // reaches the window's slots through the GUI thread's event loop.
    connect(thread, &QThread::started, batch_worker, &BatchConversionWorker::run);
    connect(batch_worker, &BatchConversionWorker::progress, this, &MainWindow::update_batch_progress);
    connect(batch_worker, &BatchConversionWorker::completed, this, &MainWindow::batch_conversion_completed);
    connect(batch_worker, &BatchConversionWorker::failed, this, &MainWindow::conversion_failed);
    connect(batch_worker, &BatchConversionWorker::cancelled, this, &MainWindow::batch_conversion_cancelled);
    // Must come before the thread starts, as conversion_underway is counted from here.
    connect_worker_cleanup();

    thread->start();
}

// Returns OVERWRITE_ALL without asking when no planned output exists yet, since there is nothing
// to replace.
QString MainWindow::confirm_batch_overwrite(const QString& input_folder, const QString& output_folder)
{
    const std::optional<converter::BatchPlan> plan = plan_for_questions(this, input_folder, output_folder);
    if (!plan)
        return CANCEL_CHOICE;

    QStringList existing;
    for (const converter::BatchItem& item : plan->items) {
        if (QFileInfo::exists(item.output_file))
            existing.append(item.output_file);
    }
    if (existing.isEmpty())
        return OVERWRITE_ALL;

    // With 13 existing files the box lists 10 names and then "ほか3件"; with exactly 10 the extra
    // line is left out.
    QString details = bulleted_file_names(existing, OVERWRITE_LIST_LIMIT);
    if (existing.size() > OVERWRITE_LIST_LIMIT)
        details += QStringLiteral("\nほか%1件").arg(existing.size() - OVERWRITE_LIST_LIMIT);
    details += QStringLiteral("\n\n既存MP4をどのように扱いますか？");

    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("既存MP4の処理方法"));
    box.setText(QStringLiteral("出力先に同名のMP4が%1件あります。").arg(existing.size()));
    box.setInformativeText(details);
    QPushButton* overwrite_button = box.addButton(QStringLiteral("すべて上書き"), QMessageBox::AcceptRole);
    QPushButton* skip_button = box.addButton(QStringLiteral("既存MP4をスキップ"), QMessageBox::ActionRole);
    QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    // The default keeps existing files, so overwriting takes a deliberate click. Closing the box
    // or pressing Escape is treated as the cancel button.
    box.setDefaultButton(skip_button);
    box.setEscapeButton(cancel);
    box.exec();

    // Buttons added with custom texts are told apart by their pointers, not by the value exec()
    // returns.
    if (box.clickedButton() == overwrite_button)
        return OVERWRITE_ALL;
    if (box.clickedButton() == skip_button)
        return SKIP_EXISTING;
    return CANCEL_CHOICE;
}

void MainWindow::update_batch_progress(int completed, int total)
{
    // The range is set before the value, because QProgressBar ignores a value outside its current
    // range.
    progress_bar->setRange(0, total);
    progress_bar->setValue(completed);
    // 3 of 7 songs gives 42, rounded down. The product is widened to 64 bits before multiplying by
    // 100, and a total of 0 shows 0%.
    const int percentage = total > 0 ? static_cast<int>(static_cast<qint64>(completed) * 100 / total) : 0;
    progress_bar->setFormat(progress_text(percentage, completed, total));
}

void MainWindow::batch_conversion_completed(int success_count, int problem_count, const QString& summary)
{
    // The signal carries no total, so it is read back from the range that the last progress update
    // left on the bar.
    const int maximum = progress_bar->maximum();
    if (maximum > 0) {
        progress_bar->setValue(maximum);
        progress_bar->setFormat(progress_text(100, maximum, maximum));
    }
    report_batch_completion(success_count, problem_count, summary);
}

// Shared ending of batches and album videos. A single problem is enough to log the run as
// RESULT_WITH_PROBLEMS and to turn the box's icon into a warning.
void MainWindow::report_batch_completion(int success_count, int problem_count, const QString& summary)
{
    const std::optional<QString> log_path =
        write_conversion_log(problem_count == 0 ? RESULT_SUCCESS : RESULT_WITH_PROBLEMS, summary);
    const QString details = summary + log_note(windows_display_path(log_path));
    // Placed after the log is written and before any box: while the application or session ends, a
    // modal box would wait for an answer nobody gives.
    if (nobody_to_answer())
        return;

    QString counts = QStringLiteral("変換成功：%1曲").arg(success_count);
    if (problem_count > 0)
        counts += QStringLiteral("\n問題・スキップ等：%1曲").arg(problem_count);

    QMessageBox box(this);
    box.setIcon(problem_count == 0 ? QMessageBox::Information : QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("一括変換完了"));
    box.setText(QStringLiteral("一括変換が終了しました。"));
    box.setInformativeText(counts);
    QPushButton* details_button = box.addButton(QStringLiteral("結果の詳細を表示"), QMessageBox::ActionRole);
    QPushButton* close_button = box.addButton(QStringLiteral("閉じる"), QMessageBox::AcceptRole);
    // Enter, Escape and closing the box all mean close, so the details open only when their button
    // is chosen.
    box.setDefaultButton(close_button);
    box.setEscapeButton(close_button);
    box.exec();

    // The details follow once the first box has closed, so the two modal windows are never
    // stacked.
    if (box.clickedButton() == details_button)
        show_batch_result_details(details);
}

void MainWindow::show_batch_result_details(const QString& text)
{
    // The dialog lives on the stack. Its layouts hand the widgets created below to it as children,
    // so they are destroyed with it on return.
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("一括変換 - 結果の詳細"));
    dialog.resize(700, 520);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("一括変換の詳細結果")));
    auto* text_edit = new QTextEdit;
    text_edit->setReadOnly(true);
    // Plain text keeps characters such as "<" or "&" in song and file names from being read as
    // markup.
    text_edit->setPlainText(text);
    // The stretch factor gives the extra height to the text when the dialog is enlarged.
    layout->addWidget(text_edit, 1);

    auto* button_row = new QHBoxLayout;
    button_row->addStretch(1);
    auto* close_button = new QPushButton(QStringLiteral("閉じる"));
    close_button->setMinimumWidth(110);
    connect(close_button, &QPushButton::clicked, &dialog, &QDialog::accept);
    button_row->addWidget(close_button);
    layout->addLayout(button_row);

    dialog.exec();
}

// Logs first, then shows the box unless nobody is there. The counts are unused;
// batch_cancel_message builds the text from the summary and the files left behind.
void MainWindow::batch_conversion_cancelled(int, int, const QString& summary, const QStringList& left_behind)
{
    progress_bar->setFormat(QStringLiteral("キャンセル"));
    const std::optional<QString> log_path = write_conversion_log(RESULT_CANCELLED, summary);
    if (nobody_to_answer())
        return;
    QMessageBox::information(this, QStringLiteral("一括変換をキャンセルしました"),
                             batch_cancel_message(summary, left_behind) + log_note(windows_display_path(log_path)));
}

} // namespace gui
