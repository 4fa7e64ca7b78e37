/*
 * Ties a QProcess to its starter with a parent-death signal on Linux and a job object on Windows,
 * both set up around the start; the destructor covers the ordinary end with a kill and a bounded
 * wait.
 */
#include "engine/encoding/tied_child.h"

#include "engine/errors.h"

#ifdef Q_OS_LINUX
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace converter {
namespace {

constexpr int STOP_WAIT_MS = 3000;
constexpr int START_WAIT_MS = 30000;

} // namespace

TiedChild::TiedChild() : process_(std::make_unique<QProcess>())
{
}

TiedChild::~TiedChild()
{
    if (!has_ended()) {
        process_->kill();
        process_->waitForFinished(STOP_WAIT_MS);
    }
}

void TiedChild::start()
{
#ifdef Q_OS_WIN
    job_.prepare(*process_);
#endif
#ifdef Q_OS_LINUX
    // Should we have died between fork and prctl, the child is already an orphan and leaves at once.
    const pid_t parent = ::getpid();
    // Runs in the child between fork and exec. The parent's id is taken beforehand, since getpid()
    // in here would give the child's own.
    process_->setChildProcessModifier([parent] {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(127);
    });
#endif
    process_->start();
#ifdef Q_OS_WIN
    job_.adopt(*process_);
#endif
    if (!process_->waitForStarted(START_WAIT_MS)) {
        // Copied before the kill, which can replace the error text.
        const QString reason = process_->errorString();
        if (!has_ended()) {
            process_->kill();
            process_->waitForFinished(STOP_WAIT_MS);
        }
        throw FileSystemError(QStringLiteral("%1: '%2'").arg(reason, process_->program()));
    }
}

} // namespace converter
