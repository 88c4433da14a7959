#pragma once

// Fakes for watching the inbox: scripted watching conversations, a pause
// that records what it was asked to wait, and a notifier that records notices.

#include "controller/desktop_notifier.h"
#include "controller/inbox_watcher.h"

#include <QCoro/QCoroTimer>

#include <coroutine>
#include <deque>
#include <vector>
#include <memory>

// One scripted conversation: it may reach IDLE, then ends with `end`, or,
// without one, runs until interrupted.
struct WatchScript {
    bool reachesIdle = true;
    std::optional<InboxWatchEnd> end;
};

struct FakeWatchHub {
    std::deque<WatchScript> scripts;  // when they run out: reach IDLE and run until interrupted
    QList<InboxWatchRequest> requests;
    int open = 0;      // conversations running now
    int mostOpen = 0;  // the most that ran at once
    InboxWatchEvents current;  // the events of the latest conversation

    InboxWatchFactory factory();
};

struct FakeInboxWatch : InboxWatch, std::enable_shared_from_this<FakeInboxWatch> {
    explicit FakeInboxWatch(FakeWatchHub *hub) : hub(hub) {}
    FakeWatchHub *hub;
    bool interrupted = false;
    std::coroutine_handle<> waiting;

    // Suspends until interrupt() resumes it, as the real watch ends inside
    // that call.
    struct UntilInterrupted {
        FakeInboxWatch *watch;
        bool await_ready() const noexcept { return watch->interrupted; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { watch->waiting = handle; }
        void await_resume() const noexcept {}
    };

    QCoro::Task<InboxWatchOutcome> run(InboxWatchRequest request, InboxWatchEvents events) override
    {
        const std::shared_ptr<FakeInboxWatch> keep = shared_from_this();
        hub->requests.append(request);
        WatchScript script;
        if (!hub->scripts.empty()) {
            script = hub->scripts.front();
            hub->scripts.pop_front();
        }
        ++hub->open;
        hub->mostOpen = std::max(hub->mostOpen, hub->open);
        hub->current = events;
        if (script.reachesIdle && events.watching) events.watching();
        if (!script.end) co_await UntilInterrupted{this};
        --hub->open;
        co_return InboxWatchOutcome{interrupted ? InboxWatchEnd::interrupted : *script.end, {}};
    }
    void interrupt() override
    {
        const std::shared_ptr<FakeInboxWatch> keep = shared_from_this();
        interrupted = true;
        if (std::coroutine_handle<> handle = std::exchange(waiting, {})) handle.resume();
    }
};

inline InboxWatchFactory FakeWatchHub::factory()
{
    return [this]() -> std::shared_ptr<InboxWatch> { return std::make_shared<FakeInboxWatch>(this); };
}

// Records each pause. Short ones (the retries) pass after a real
// millisecond; long ones (the polling interval) wait until the test lets
// time pass with elapse().
struct RecordedPauses {
    QList<std::chrono::milliseconds> asked;
    std::chrono::milliseconds holdFrom = std::chrono::minutes(1);
    std::vector<std::coroutine_handle<>> held;

    struct Held {
        RecordedPauses *pauses;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) { pauses->held.push_back(handle); }
        void await_resume() const noexcept {}
    };

    WatcherPause pause()
    {
        return [this](std::chrono::milliseconds duration) -> QCoro::Task<void> {
            asked.append(duration);
            if (duration >= holdFrom)
                co_await Held{this};
            else
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        };
    }
    // Ends every long pause waiting now.
    void elapse()
    {
        std::vector<std::coroutine_handle<>> waiting = std::move(held);
        held.clear();
        for (std::coroutine_handle<> handle : waiting) handle.resume();
    }
    ~RecordedPauses() { elapse(); }
};

struct RecordingNotifier : DesktopNotifier {
    QList<NewMailNotice> notices;
    std::function<void()> lastActivation;
    void show(NewMailNotice notice, std::function<void()> onActivated) override
    {
        notices.append(notice);
        lastActivation = std::move(onActivated);
    }
};
