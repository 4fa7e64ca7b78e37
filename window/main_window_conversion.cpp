// Conversion control shared by both modes: start, cancel, outcome, end of run, closing.
#include "window/main_window.h"

#include <QCloseEvent>
#include <QThread>

namespace gui {

void MainWindow::start_conversion() {}
void MainWindow::request_conversion_cancel() {}
void MainWindow::start_single_conversion() {}
bool MainWindow::confirm_single_overwrite(const QString&) { return false; }
void MainWindow::connect_worker_cleanup() {}
void MainWindow::single_conversion_completed(const QString&, const QString&, const QString&, const QString&,
                                             const QString&)
{
}
void MainWindow::single_conversion_cancelled() {}
void MainWindow::conversion_failed(const QString&) {}
void MainWindow::conversion_finished() {}
void MainWindow::set_controls_enabled(bool) {}
bool MainWindow::is_conversion_running() const { return worker_thread && worker_thread->isRunning(); }
void MainWindow::closeEvent(QCloseEvent* event) { event->accept(); }

}  // namespace gui
