// Ending on a termination signal (cancel without asking, clean up, save, quit) and at the end of
// the session (the same before the system's answer, without quitting).
#include "window/main_window.h"

#include "engine/work_area.h"
#include "jobs/cancellable_worker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QThread>

namespace gui {

void MainWindow::shut_down_on_signal(int signal_number)
{
    if (shutdown_exit_code)
        return; // already on the way out
    shutdown_exit_code = 128 + signal_number;

    // A conversion stays underway until conversion_finished, which completes the shutdown.
    if (conversion_underway) {
        if (worker)
            worker->request_cancel();
        cancel_button->setEnabled(false);
        return;
    }
    finish_shut_down();
}

void MainWindow::end_session()
{
    if (session_ending)
        return; // asked again while the conversion stops
    session_ending = true;
    if (conversion_underway) {
        if (worker)
            worker->request_cancel();
        cancel_button->setEnabled(false);
        // The outcome and the end of the run come as queued calls, conversion_finished last.
        // Nothing the user does now may start anything.
        while (conversion_underway)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    converter::cleanup_temp_files();
    try {
        save_settings();
    } catch (...) {
        // Settings that cannot be saved must not hold the session up.
    }
    session_ending = false;
}

void MainWindow::finish_shut_down()
{
    converter::cleanup_temp_files();
    try {
        save_settings();
    } catch (...) {
        // Settings that cannot be saved must not keep the application from ending.
    }
    // exit() ends every running event loop, including those of boxes that are open now, and
    // any box opened while they unwind returns at once.
    QCoreApplication::exit(*shutdown_exit_code);
}

} // namespace gui
