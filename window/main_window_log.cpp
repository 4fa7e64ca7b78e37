// The conversion log: one plain-text file per conversion outcome.
#include "window/main_window.h"

#include "jobs/conversion_log_file.h"
#include "jobs/log_location.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace gui {

// Both callers here run this inside a try block, so a std::exception from ensure_log_folder ends
// as a missing log or a message box.
QString MainWindow::get_log_folder()
{
    return ensure_log_folder();
}

// Records the start time and the run's inputs in members that write_conversion_log reads later.
// Call it before each run: the fields hold one run at a time, and the next call overwrites them.
void MainWindow::prepare_log_info(const QString& mode, const QString& input_path, const QString& output_path,
                                  const QString& profile_name)
{
    log_started_at = QDateTime::currentDateTime();
    log_mode = mode;
    log_input = input_path;
    log_output = output_path;
    log_profile = profile_name;
}

// Returns nullopt on any exception, so a log that cannot be written never changes the outcome of
// the conversion it describes.
std::optional<QString> MainWindow::write_conversion_log(const QString& result, const QString& details)
{
    try {
        const QString folder = get_log_folder();
        // The paths read as everywhere else the user sees one: in the display form.
        return write_conversion_log_file(folder,
                                         {log_started_at, log_mode, windows_display_path(log_input),
                                          windows_display_path(log_output), log_profile},
                                         result, details);
    } catch (...) {
        return std::nullopt;
    }
}

void MainWindow::open_log_folder()
{
    const QString title = QStringLiteral("ログフォルダー");
    try {
        const QString folder = get_log_folder();
        // openUrl returns false when the folder could not be opened; the box below then shows the
        // path, so the user can still go there by hand.
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            return;
        QMessageBox::information(this, title, windows_display_path(folder));
    } catch (const std::exception& error) {
        QMessageBox::warning(
            this, title,
            QStringLiteral("ログフォルダーを開けませんでした。\n\n%1").arg(QString::fromUtf8(error.what())));
    }
}

} // namespace gui
