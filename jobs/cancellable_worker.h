#pragma once

#include <QObject>

#include <atomic>

namespace gui {

// Base of the two conversion workers: a QObject that is moved to its own QThread and owns the
// cancel flag. The flag is the only datum shared between the GUI thread and the worker thread.
class CancellableWorker : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // GUI thread. Sets the cancel flag once; the engine polls it on the worker thread.
    void request_cancel() { cancel_event.store(true); }

    bool is_cancel_requested() const { return cancel_event.load(); }

protected:
    std::atomic<bool> cancel_event{false};
};

} // namespace gui
