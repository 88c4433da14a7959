/*
 * Turns the first termination signal into a Qt signal, so that the program can end through its
 * event loop. The handler only writes the signal's number to a pipe; the notifier then runs
 * readPipe() from the event loop, where ordinary code is allowed. The pipe and signalSeen belong
 * to the whole process, not to one object.
 */
#include "app/termination_signals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

int pipeEnds[2] = {-1, -1};
volatile sig_atomic_t signalSeen = 0;

extern "C" void onTerminationSignal(int signalNumber)
{
    if (signalSeen) {
        // The clean end did not come: end now with the default action.
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
        // The raised signal is blocked while its handler runs, so it takes effect after this
        // return.
        return;
    }
    signalSeen = 1;
    // The interrupted code may be about to read errno, which write() can change.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &number, 1);
    errno = savedErrno;
}
#endif

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
#ifdef Q_OS_UNIX
    // Non-blocking, so the handler cannot hang on a full pipe and readPipe() stops at an empty
    // one.
    if (pipeEnds[0] < 0 && ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::readPipe);

    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed last, because the handler needs the pipe.
    for (const int signalNumber : handledSignals) ::sigaction(signalNumber, &action, nullptr);
#endif
}

TerminationSignals::~TerminationSignals()
{
#ifdef Q_OS_UNIX
    // From here on a signal has its default action again; the pipe stays for
    // a later object in the same process.
    for (const int signalNumber : handledSignals) ::signal(signalNumber, SIG_DFL);
    // Lets a later object treat its first signal as a first one again.
    signalSeen = 0;
#endif
}

void TerminationSignals::readPipe()
{
#ifdef Q_OS_UNIX
    unsigned char number = 0;
    while (::read(pipeEnds[0], &number, 1) == 1) {
        // Later numbers are drained but not reported.
        if (received_ != 0) continue;
        received_ = number;
        emit received(received_);
    }
#endif
}

void TerminationSignals::endBySameSignal() const
{
#ifdef Q_OS_UNIX
    // Ending by the signal itself lets the parent process see the cause, for example SIGTERM
    // instead of a normal exit.
    if (received_ == 0) return;
    ::signal(received_, SIG_DFL);
    ::raise(received_);
#endif
}
