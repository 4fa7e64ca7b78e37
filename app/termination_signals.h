#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP turned into a Qt signal on the thread that owns this object.
//
// A signal handler may do almost nothing, so the handler only writes the signal's number into
// a pipe to ourselves; a socket notifier on the other end emits received() from the event loop,
// where the window can cancel, clean up and save as it does for any other request. Elsewhere
// than on Unix the object is inert.
//
// One object at a time: it takes the three signals over for its lifetime and gives them back
// (with their earlier handling) when destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

Q_SIGNALS:
    // Once per signal that arrived, with its number.
    void received(int signal_number);

private:
    void read_pending_signals();

    int read_end_ = -1;
    int write_end_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};
