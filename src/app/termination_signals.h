#pragma once

// SIGTERM (log-out, `kill`), SIGINT (Ctrl-C in a terminal) and SIGHUP (the
// terminal went away) end TAVRIMAIL the way closing its window does: the
// handler only writes the signal's number into a pipe (all a signal handler
// may safely do), and the event loop, woken by that pipe, emits received().
// main() then quits the event loop, lets everything clean up after itself,
// and ends by the same signal so that the parent still sees why.
//
// A second signal while the first is being handled ends the process at
// once, in case the clean end hangs; the next start removes what is left.

#include <QObject>

#include <memory>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

    // The signal that asked the process to end; 0 while none did.
    int receivedSignal() const { return received_; }

    // Ends the process by the received signal, with the default action.
    // Nothing happens when no signal was received.
    void endBySameSignal() const;

signals:
    void received(int signalNumber);

private:
    void readPipe();

    std::unique_ptr<QSocketNotifier> notifier_;
    int received_ = 0;
};
