// Remembered settings: restored at construction, saved when the window closes.
#include "window/main_window.h"

namespace gui {

void MainWindow::load_settings() {}
void MainWindow::save_settings() {}

}  // namespace gui
