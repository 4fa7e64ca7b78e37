// Drag and drop of folders, MP3s and pictures.
#include "window/main_window.h"

#include <QDragEnterEvent>
#include <QDropEvent>

namespace gui {

void MainWindow::dragEnterEvent(QDragEnterEvent* event) { event->ignore(); }
void MainWindow::dropEvent(QDropEvent* event) { event->ignore(); }
void MainWindow::apply_dropped_folder(const QString&) {}
void MainWindow::apply_dropped_single_mp3(const QString&) {}
void MainWindow::apply_dropped_cover(const QString&) {}

}  // namespace gui
