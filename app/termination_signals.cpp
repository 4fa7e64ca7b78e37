#include "app/termination_signals.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr std::array<int, 3> HANDLED_SIGNALS{SIGTERM, SIGINT, SIGHUP};

// The handler knows nothing but this descriptor; -1 while no object is alive.
std::atomic<int> signal_write_end{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free descriptor");

std::array<struct sigaction, HANDLED_SIGNALS.size()> previous_actions{};

extern "C" void on_termination_signal(int signal_number)
{
    // write() is async-signal-safe; errno belongs to the code we interrupted.
    const int saved_errno = errno;
    const int fd = signal_write_end.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal_number);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved_errno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    Q_ASSERT(signal_write_end.load() < 0);
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return; // without the pipe the signals keep their default: the process ends at once
    read_end_ = ends[0];
    write_end_ = ends[1];
    // A full pipe must never block the handler; the signals already waiting say enough.
    ::fcntl(write_end_, F_SETFL, ::fcntl(write_end_, F_GETFL) | O_NONBLOCK);
    ::fcntl(read_end_, F_SETFL, ::fcntl(read_end_, F_GETFL) | O_NONBLOCK);

    notifier_ = new QSocketNotifier(read_end_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::read_pending_signals);

    signal_write_end.store(write_end_);
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t handled;
    sigemptyset(&handled);
    for (size_t i = 0; i < HANDLED_SIGNALS.size(); ++i) {
        ::sigaction(HANDLED_SIGNALS[i], nullptr, &previous_actions[i]);
        // A signal the caller chose to ignore stays ignored (nohup).
        if (previous_actions[i].sa_handler == SIG_IGN)
            continue;
        ::sigaction(HANDLED_SIGNALS[i], &action, nullptr);
        sigaddset(&handled, HANDLED_SIGNALS[i]);
    }
    // A mask inherited from the parent must not hold these back. Threads started earlier keep
    // it; a signal for the process then comes to this thread.
    ::pthread_sigmask(SIG_UNBLOCK, &handled, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (write_end_ < 0)
        return;
    for (size_t i = 0; i < HANDLED_SIGNALS.size(); ++i)
        ::sigaction(HANDLED_SIGNALS[i], &previous_actions[i], nullptr);
    signal_write_end.store(-1);
    delete notifier_;
    ::close(read_end_);
    ::close(write_end_);
}

void TerminationSignals::read_pending_signals()
{
    unsigned char byte = 0;
    while (::read(read_end_, &byte, 1) == 1)
        Q_EMIT received(byte);
}

#else

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
}

TerminationSignals::~TerminationSignals() = default;

void TerminationSignals::read_pending_signals()
{
}

#endif
