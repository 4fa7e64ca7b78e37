#include "app/path_handoff.h"

#include "window/main_window.h"

#include <QApplication>

#include <utility>

PathHandoff::PathHandoff(QObject* parent) : QObject(parent)
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PathHandoff::try_delivery);
}

void PathHandoff::add(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    pending_ += paths;
    if (window_)
        timer_.start(QUIET_MS);
}

void PathHandoff::deliver_to(gui::MainWindow& window, const QStringList& own_paths)
{
    window_ = &window;
    pending_ = own_paths + pending_;
    try_delivery();
}

bool PathHandoff::window_is_busy() const
{
    // A drop answered while a box waits for the user would change the fields behind its back, and
    // a drop during a conversion is refused.
    return QApplication::activeModalWidget() || QApplication::activePopupWidget() ||
           window_->is_conversion_running();
}

void PathHandoff::try_delivery()
{
    if (!window_ || pending_.isEmpty())
        return;
    if (window_is_busy()) {
        timer_.start(RETRY_MS);
        return;
    }
    timer_.stop();
    const QStringList paths = std::exchange(pending_, {});
    window_->apply_dropped_paths(paths);
}
