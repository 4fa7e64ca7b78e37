// The Help menu and its three boxes.
#include "window/main_window.h"

namespace gui {

void MainWindow::create_menu_bar() {}
void MainWindow::show_usage_help() {}
void MainWindow::show_ffmpeg_info() {}
void MainWindow::show_about() {}

}  // namespace gui
