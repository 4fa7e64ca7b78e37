#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

namespace gui {
class MainWindow;
}

// Paths that later starts of Kovalin hand to this one, kept until the main window can take them:
// once it is shown, while no box, dialog or menu is open and no conversion runs. Windows' "Open
// with" starts one process per file; the paths that arrive close together are taken as one drop
// of all those files. Lives on the GUI thread.
class PathHandoff : public QObject {
    Q_OBJECT

public:
    // After the last of several paths that come close together, the window waits this long for
    // more before it takes them.
    static constexpr int QUIET_MS = 500;
    // How often a window that cannot take paths yet is asked again.
    static constexpr int RETRY_MS = 250;

    explicit PathHandoff(QObject* parent = nullptr);

    // Paths from another start, in the order they came.
    void add(const QStringList& paths);

    // From now on the window takes the paths: this process's own first (its command line), then
    // those that came before, at once when it can; later ones after QUIET_MS.
    void deliver_to(gui::MainWindow& window, const QStringList& own_paths);

    const QStringList& pending() const { return pending_; }

private:
    void try_delivery();
    bool window_is_busy() const;

    QStringList pending_;
    QPointer<gui::MainWindow> window_;
    QTimer timer_;
};
