// The conversion log: one plain-text file per conversion outcome.
#include "window/main_window.h"

namespace gui {

QString MainWindow::get_log_folder() { return {}; }
void MainWindow::prepare_log_info(const QString&, const QString&, const QString&, const QString&) {}
std::optional<QString> MainWindow::write_conversion_log(const QString&, const QString&) { return std::nullopt; }
void MainWindow::open_log_folder() {}

}  // namespace gui
