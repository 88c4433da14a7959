/*
 * Runs up to two coroutines for one request: watchLoop holds a conversation and reopens it after
 * failures, pollLoop asks for a check after each interval. Both carry the generation they were
 * started with and compare it with m_generation after a wait, once m_alive shows that the watcher
 * still exists. stop() raises the generation, so an outdated loop ends itself. Default pauses sit
 * in m_pauses, where either their timer or endPauses() resumes the loop.
 */
#include "controller/inbox_watcher.h"

#include <QTimer>

#include <algorithm>

namespace {

// A new password or incoming server counts as another account, so watch() starts over; a change in
// other settings does not.
bool sameAccount(const InboxWatchRequest &a, const InboxWatchRequest &b)
{
    return a.email == b.email && a.password == b.password && a.settings.incomingHost == b.settings.incomingHost
           && a.settings.incomingPort == b.settings.incomingPort;
}

} // namespace

InboxWatcher::InboxWatcher(InboxWatcherServices services, InboxWatcherCallbacks callbacks, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_callbacks(std::move(callbacks))
{
    // watchLoop indexes this list with size() - 1, so it must hold at least one pause.
    if (m_services.retryPauses.empty()) m_services.retryPauses.push_back(std::chrono::seconds(5));
}

// One suspended loop. The entries live in a std::list so that the iterator held by a timer's
// handler stays valid while others come and go.
struct InboxWatcher::PendingPause {
    std::unique_ptr<QTimer> timer;
    std::coroutine_handle<> waiter;
};

struct InboxWatcher::PauseAwaiter {
    InboxWatcher *watcher;
    std::chrono::milliseconds duration;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        auto pending = watcher->m_pauses.emplace(watcher->m_pauses.end());
        pending->waiter = waiter;
        pending->timer = std::make_unique<QTimer>();
        pending->timer->setSingleShot(true);
        InboxWatcher *owner = watcher;
        QObject::connect(pending->timer.get(), &QTimer::timeout, owner, [owner, pending] {
            const std::coroutine_handle<> resumed = pending->waiter;
            // The timer is still emitting timeout here, so it is deleted later. The entry goes
            // before the resume, because the loop may add a pause or call stop() at once, and no
            // handle may be resumed twice.
            pending->timer.release()->deleteLater();
            owner->m_pauses.erase(pending);
            resumed.resume();
        });
        pending->timer->start(duration);
    }
    void await_resume() const noexcept {}
};

// m_alive turns false first: loops resumed from here on see it and return without touching the
// watcher.
InboxWatcher::~InboxWatcher()
{
    *m_alive = false;
    if (const std::shared_ptr<InboxWatch> conversation = std::exchange(m_conversation, nullptr))
        conversation->interrupt();
    endPauses();
}

QCoro::Task<void> InboxWatcher::pauseFor(std::chrono::milliseconds duration)
{
    // A pause supplied by the services is not in m_pauses, so stop() cannot shorten it; the loop
    // finds its generation outdated when the pause ends.
    if (m_services.pause) {
        QCoro::Task<void> waiting = m_services.pause(duration);
        co_await std::move(waiting);
        co_return;
    }
    co_await PauseAwaiter{this, duration};
}

void InboxWatcher::endPauses()
{
    // The list is emptied before any loop resumes, since a resumed loop runs inside this call.
    std::list<PendingPause> pauses = std::move(m_pauses);
    m_pauses.clear();
    for (PendingPause &pause : pauses) {
        pause.timer->stop();
        pause.waiter.resume();
    }
}

void InboxWatcher::watch(InboxWatchRequest request, std::optional<std::chrono::milliseconds> pollInterval)
{
    if (m_request && sameAccount(*m_request, request) && m_pollInterval == pollInterval) return;
    stop();
    // Read after stop(), which has just raised it. Should watchLoop stop the watch before it first
    // suspends, pollLoop gets an outdated number and ends at once.
    const quint64 generation = m_generation;
    m_request = request;
    m_pollInterval = pollInterval;
    if (m_services.makeWatch) watchLoop(generation, std::move(request));
    if (pollInterval) pollLoop(generation, *pollInterval);
}

void InboxWatcher::stop()
{
    // Raised before the interrupt and endPauses(), so that loops resumed by them already count as
    // outdated.
    ++m_generation;
    m_request.reset();
    m_pollInterval.reset();
    if (std::shared_ptr<InboxWatch> conversation = std::exchange(m_conversation, nullptr)) conversation->interrupt();
    endPauses();
    setIdling(false);
}

void InboxWatcher::setIdling(bool idling)
{
    if (m_idling == idling) return;
    m_idling = idling;
    emit idlingChanged();
}

QCoro::Task<void> InboxWatcher::watchLoop(quint64 generation, InboxWatchRequest request)
{
    const std::shared_ptr<bool> alive = m_alive;
    // The flag is tested first because m_generation may be read only while the watcher exists.
    auto current = [this, alive, generation] { return *alive && m_generation == generation; };
    std::size_t failures = 0;
    while (current()) {
        const std::shared_ptr<InboxWatch> conversation = m_services.makeWatch();
        m_conversation = conversation;
        InboxWatchEvents events;
        events.watching = [this, alive, generation, &failures] {
            if (!*alive || m_generation != generation) return;
            failures = 0;
            setIdling(true);
        };
        events.newMail = [this, alive, generation] {
            if (*alive && m_generation == generation && m_callbacks.checkDue) m_callbacks.checkDue();
        };
        QCoro::Task<InboxWatchOutcome> running = conversation->run(request, std::move(events));
        const InboxWatchOutcome outcome = co_await std::move(running);
        // An outdated loop leaves m_conversation alone: it may already belong to a newer watch.
        if (!current()) co_return;
        m_conversation.reset();
        setIdling(false);

        switch (outcome.end) {
        case InboxWatchEnd::interrupted:
            co_return;
        case InboxWatchEnd::noIdle:
            // Polling alone, for as long as this watch lasts.
            co_return;
        case InboxWatchEnd::authFailed:
            // Stopped before the callback, so that a watch() made from the callback is not undone
            // here.
            stop();
            if (m_callbacks.authFailed) m_callbacks.authFailed();
            co_return;
        case InboxWatchEnd::failed:
            break;
        }
        // With the default pauses, failures 0, 1, 2 and 3 give 5 s, 30 s, 2 min and 10 min; from 4
        // on the index stays at 3.
        const auto pause = m_services.retryPauses[std::min(failures, m_services.retryPauses.size() - 1)];
        ++failures;
        QCoro::Task<void> waiting = pauseFor(pause);
        co_await std::move(waiting);
    }
}

QCoro::Task<void> InboxWatcher::pollLoop(quint64 generation, std::chrono::milliseconds interval)
{
    const std::shared_ptr<bool> alive = m_alive;
    // The wait comes first, so the first check falls one interval after the start. The condition
    // is tested again after checkDue, which may itself stop the watch.
    while (*alive && m_generation == generation) {
        QCoro::Task<void> waiting = pauseFor(interval);
        co_await std::move(waiting);
        if (!*alive || m_generation != generation) co_return;
        if (m_callbacks.checkDue) m_callbacks.checkDue();
    }
}
