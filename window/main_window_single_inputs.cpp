// Single-song inputs: browse buttons, automatic cover, output naming, validation.
#include "window/main_window.h"

namespace gui {

void MainWindow::select_mp3() {}
void MainWindow::select_cover() {}
void MainWindow::select_output() {}
void MainWindow::update_profile_description() {}
void MainWindow::apply_automatic_cover_for_mp3(const QString&) {}
QString MainWindow::output_name_with_profile(const QString&, const QString&) { return {}; }
QString MainWindow::build_single_output_path(const QString&, const QString&) { return {}; }
void MainWindow::update_single_output_for_profile() {}
QString MainWindow::ask_standard_cover_for_single(const QString&, const QString&) { return {}; }
std::tuple<QString, QString, QString, QString> MainWindow::validate_single_inputs() { return {}; }

}  // namespace gui
