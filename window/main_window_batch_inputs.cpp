// Batch inputs: input and output folders, the automatic output folder.
#include "window/main_window.h"

namespace gui {

void MainWindow::select_input_folder() {}
void MainWindow::select_output_folder() {}
void MainWindow::update_output_folder_mode(bool) {}
QString MainWindow::automatic_output_folder(const QString&) { return {}; }
void MainWindow::set_automatic_output_folder(const QString&) {}
std::tuple<QString, QString, QString> MainWindow::validate_batch_inputs() { return {}; }

}  // namespace gui
