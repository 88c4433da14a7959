#pragma once

// Keeps the active account's inbox watched while the application runs: one
// watching conversation at a time (IDLE where the server offers it), opened
// again after a failure with growing pauses, and a check every few minutes
// as a safety net and for servers without IDLE. It only asks for checks; the
// mailbox controller runs them through its ordinary synchronisation.

#include "imap/inbox_watch.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <coroutine>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

using InboxWatchFactory = std::function<std::shared_ptr<InboxWatch>()>;
using WatcherPause = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;

struct InboxWatcherServices {
    InboxWatchFactory makeWatch;  // ImapInboxWatch in production; none: polling only
    WatcherPause pause;           // default: a timer that ends early when the watch stops
    // The pauses before each new attempt after a failed one; the last one
    // repeats. A conversation that reaches IDLE starts them over.
    std::vector<std::chrono::milliseconds> retryPauses{std::chrono::seconds(5), std::chrono::seconds(30),
                                                       std::chrono::minutes(2), std::chrono::minutes(10)};
};

struct InboxWatcherCallbacks {
    std::function<void()> checkDue;     // new mail reported, or a poll is due
    std::function<void()> authFailed;   // the watch stopped for a refused login
};

class InboxWatcher : public QObject {
    Q_OBJECT
public:
    InboxWatcher(InboxWatcherServices services, InboxWatcherCallbacks callbacks, QObject *parent = nullptr);
    ~InboxWatcher() override;

    // Watches for this account, polling every `pollInterval` (none: no
    // polling). The same account and interval again change nothing; anything
    // else ends the current watch first.
    void watch(InboxWatchRequest request, std::optional<std::chrono::milliseconds> pollInterval);
    // Ends the watch and the polling.
    void stop();

    bool active() const { return m_request.has_value(); }
    // A watching conversation exists now (connecting or in IDLE).
    bool conversationOpen() const { return bool(m_conversation); }
    // The conversation reached IDLE and has not failed since.
    bool idling() const { return m_idling; }

signals:
    void idlingChanged();

private:
    QCoro::Task<void> watchLoop(quint64 generation, InboxWatchRequest request);
    QCoro::Task<void> pollLoop(quint64 generation, std::chrono::milliseconds interval);
    void setIdling(bool idling);

    // The default pause: a timer of the watcher's own, cut short (the
    // waiting loop resumes inside the call) by stop() and the destructor, so
    // no loop outlives the watch.
    struct PauseAwaiter;
    struct PendingPause;
    QCoro::Task<void> pauseFor(std::chrono::milliseconds duration);
    void endPauses();
    std::list<PendingPause> m_pauses;

    InboxWatcherServices m_services;
    InboxWatcherCallbacks m_callbacks;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    quint64 m_generation = 0;
    std::optional<InboxWatchRequest> m_request;
    std::optional<std::chrono::milliseconds> m_pollInterval;
    std::shared_ptr<InboxWatch> m_conversation;
    bool m_idling = false;
};
