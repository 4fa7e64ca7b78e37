// Batch conversion control: the questions before a batch, progress, completion and details.
#include "window/main_window.h"

namespace gui {

void MainWindow::start_batch_conversion() {}
QString MainWindow::confirm_batch_overwrite(const QString&, const QString&) { return QStringLiteral("cancel"); }
void MainWindow::update_batch_progress(int, int) {}
void MainWindow::batch_conversion_completed(int, int, const QString&) {}
void MainWindow::show_batch_result_details(const QString&) {}
void MainWindow::batch_conversion_cancelled(int, int, const QString&) {}

}  // namespace gui
