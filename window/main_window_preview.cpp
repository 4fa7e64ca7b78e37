// The preview dialog: the video's still frame before converting.
#include "window/main_window.h"

namespace gui {

void MainWindow::show_conversion_preview() {}
std::tuple<QString, QString, QString> MainWindow::resolve_single_preview_inputs() { return {}; }
std::tuple<QString, QString, QString> MainWindow::resolve_batch_preview_inputs() { return {}; }

}  // namespace gui
