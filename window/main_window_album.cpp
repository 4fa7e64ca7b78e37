// Album video from the batch page: the batch's questions for one video of the whole folder,
// its progress by the album's sound, and its outcome.
#include "window/main_window.h"

#include "engine/converter.h"
#include "engine/errors.h"
#include "engine/work_area.h"
#include "jobs/album_conversion_worker.h"
#include "jobs/album_texts.h"
#include "jobs/batch_conversion_worker.h"
#include "jobs/batch_summary.h"
#include "jobs/outcome_texts.h"
#include "jobs/output_naming.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

namespace gui {

namespace {

const QString INPUT_PROBLEM_TITLE = QStringLiteral("入力内容を確認してください");
// The third answer beside OVERWRITE_ALL and SKIP_EXISTING. It ends the start, so it is never put
// into a request.
const QString CANCEL_CHOICE = QStringLiteral("cancel");
// The bar counts thousandths of the album's playing time instead of songs, so it can move while a
// single song is being encoded.
constexpr int PROGRESS_STEPS = 1000;

// progress_text(37, 3, 8) gives "37%（3/8曲完了）". The percent sign after %1 is followed by no digit,
// so arg() leaves it in the text.
QString progress_text(int percentage, int completed, int total)
{
    return QStringLiteral("%1%（%2/%3曲完了）").arg(percentage).arg(completed).arg(total);
}

// Plans the album on the GUI thread, without decoding, to ask the questions before a start.
// Every failure is shown to the user and ends the start, never the program.
std::optional<converter::AlbumPlan> album_plan_for_questions(MainWindow* window, const QString& input_folder)
{
    // Filled by whichever handler runs; the box is opened below, after the handler has ended. A
    // successful plan returns before reaching it.
    QString message;
    try {
        return converter::plan_album(input_folder);
    } catch (const converter::ConversionError& error) {
        message = error.message();
    } catch (...) {
        message = converter::current_general_error_text();
    }
    QMessageBox::warning(window, INPUT_PROBLEM_TITLE, message);
    return std::nullopt;
}

} // namespace

void MainWindow::start_album_conversion(const QString& input_folder, const QString& output_folder,
                                        const QString& profile_name)
{
    // The plan only feeds the questions: whether a cover exists and how many tracks there are. The
    // worker gets the folder and the answers, not this plan.
    const std::optional<converter::AlbumPlan> plan = album_plan_for_questions(this, input_folder);
    if (!plan)
        return;
    converter::cleanup_temp_files();

    bool use_standard_cover = false;
    // Answering No ends the whole start, since one video needs one picture. In a batch the same
    // answer only skips the songs concerned.
    if (!plan->cover) {
        const QString question =
            QStringLiteral("アルバムのジャケット画像がありません。\n\n標準画像（アルバム名入り）を使用して"
                           "アルバム動画を作成しますか？\n\nYes：標準画像で作成\nNo：作成しない");
        if (QMessageBox::question(this, QStringLiteral("ジャケット画像がありません"), question,
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) != QMessageBox::Yes)
            return;
        use_standard_cover = true;
    }

    const QString output_file = join_path(output_folder, album_output_name(input_folder, profile_name));
    const QString overwrite_mode = confirm_album_overwrite(output_file);
    // Has to come before the policy text, which describes every value other than SKIP_EXISTING as
    // overwriting.
    if (overwrite_mode == CANCEL_CHOICE)
        return;

    const QString policy = overwrite_mode == SKIP_EXISTING ? QStringLiteral("既存アルバム動画：スキップ")
                                                           : QStringLiteral("既存アルバム動画：すべて上書き");
    const QString output_mode =
        auto_output_checkbox->isChecked() ? QStringLiteral("自動生成") : QStringLiteral("任意指定");
    // The track count fills %1 first; the other three texts go in with one arg() call. A folder
    // name that contains something like "%4" is therefore not taken for a placeholder.
    const QString confirmation =
        QStringLiteral("フォルダー内のMP3 %1曲を、チャプター付きのアルバム動画1本にまとめます。\n\n%2\n\n"
                       "出力方法：%3\n出力先：\n%4\n\nこの内容で一括変換を開始しますか？")
            .arg(plan->tracks.size())
            .arg(policy, output_mode, windows_display_path(output_file));
    if (QMessageBox::question(this, QStringLiteral("一括変換の確認"), confirmation,
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;

    // The outcome slots hand write_conversion_log only a result and a text, so the mode, paths and
    // profile are noted before the worker starts.
    prepare_log_info(LOG_MODE_ALBUM, input_folder, output_file, profile_name);
    converter::cleanup_temp_files();

    // Nothing below returns early: the controls are locked only after every question has been
    // answered.
    set_controls_enabled(false);
    cancel_button->setVisible(true);
    cancel_button->setEnabled(true);
    const int total = static_cast<int>(plan->tracks.size());
    progress_bar->setRange(0, PROGRESS_STEPS);
    progress_bar->setValue(0);
    progress_bar->setFormat(progress_text(0, 0, total));

    AlbumRequest request;
    request.input_folder = input_folder;
    request.output_file = output_file;
    request.profile_name = profile_name;
    request.standard_cover = use_standard_cover;
    request.skip_existing = overwrite_mode == SKIP_EXISTING;

    auto* thread = new QThread(this);
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread. The thread itself stays in the GUI thread and belongs to the window.
    auto* album_worker = new AlbumConversionWorker(request);
    worker_thread = thread;
    worker = album_worker;
    album_worker->moveToThread(thread);

    // The worker lives in the new thread by now, so run executes there. Signals it emits from
    // there are queued to the window's thread, where the slots may touch widgets.
    connect(thread, &QThread::started, album_worker, &AlbumConversionWorker::run);
    connect(album_worker, &AlbumConversionWorker::progress, this, &MainWindow::update_album_progress);
    connect(album_worker, &AlbumConversionWorker::completed, this, &MainWindow::album_conversion_completed);
    connect(album_worker, &AlbumConversionWorker::failed, this, &MainWindow::conversion_failed);
    connect(album_worker, &AlbumConversionWorker::cancelled, this, &MainWindow::album_conversion_cancelled);
    // conversion_underway counts from this call, so it has to precede the thread's start.
    connect_worker_cleanup();

    thread->start();
}

QString MainWindow::confirm_album_overwrite(const QString& output_file)
{
    if (!QFileInfo::exists(output_file))
        return OVERWRITE_ALL;

    QMessageBox box(this);
    box.setIcon(QMessageBox::Warning);
    box.setWindowTitle(QStringLiteral("既存アルバム動画の処理方法"));
    box.setText(QStringLiteral("出力先に同名のアルバム動画が1件あります。"));
    box.setInformativeText(bulleted_file_names({output_file}, 1) +
                           QStringLiteral("\n\n既存アルバム動画をどのように扱いますか？"));
    QPushButton* overwrite_button = box.addButton(QStringLiteral("すべて上書き"), QMessageBox::AcceptRole);
    QPushButton* skip_button =
        box.addButton(QStringLiteral("既存アルバム動画をスキップ"), QMessageBox::ActionRole);
    QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    // Enter picks skipping, which leaves the existing video alone; Escape or closing the box
    // counts as cancelling.
    box.setDefaultButton(skip_button);
    box.setEscapeButton(cancel);
    box.exec();

    if (box.clickedButton() == overwrite_button)
        return OVERWRITE_ALL;
    if (box.clickedButton() == skip_button)
        return SKIP_EXISTING;
    return CANCEL_CHOICE;
}

void MainWindow::update_album_progress(int completed, int total, qint64 encoded_ms, qint64 total_ms)
{
    // 90000 ms of 240000 ms gives 375 steps, shown as 37% because both divisions round down. The
    // product is formed in 64 bits, and a total of 0 gives 0 instead of a division by zero.
    const qint64 share = total_ms > 0 ? encoded_ms * PROGRESS_STEPS / total_ms : 0;
    progress_bar->setRange(0, PROGRESS_STEPS);
    progress_bar->setValue(static_cast<int>(share));
    progress_bar->setFormat(progress_text(static_cast<int>(share * 100 / PROGRESS_STEPS), completed, total));
}

void MainWindow::album_conversion_completed(int success_count, int problem_count, const QString& summary)
{
    // Without a converted song, as when the album was skipped or failed, the bar keeps its last
    // state instead of jumping to 100%.
    if (success_count > 0) {
        progress_bar->setValue(progress_bar->maximum());
        progress_bar->setFormat(progress_text(100, success_count, success_count));
    }
    report_batch_completion(success_count, problem_count, summary);
}

// The two counts are ignored, as the text shown comes from the summary; they remain in the
// signature to match the signal.
void MainWindow::album_conversion_cancelled(int, int, const QString& summary, const QStringList& left_behind)
{
    progress_bar->setFormat(QStringLiteral("キャンセル"));
    const std::optional<QString> log_path = write_conversion_log(RESULT_CANCELLED, summary);
    // The log is written above this check, so a cancellation caused by the end of the application
    // or session is still recorded.
    if (nobody_to_answer())
        return;
    // A video that stayed is named in the summary.
    const QString removal_note =
        left_behind.isEmpty() ? QStringLiteral("\n未完成のアルバム動画は削除しました。") : QString();
    QMessageBox::information(this, QStringLiteral("一括変換をキャンセルしました"),
                             summary + removal_note + log_note(windows_display_path(log_path)));
}

} // namespace gui
