// The watcher on its own: pauses between attempts, what ends it, polling,
// and that one conversation at most is open.

#include "controller/inbox_watcher.h"
#include "watch_fakes.h"

#include "support/qt_gtest_printers.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// The password is the same for every address, so two requests for one address are alike and the
// tests can ask for "the same account again".
InboxWatchRequest accountRequest(QString email)
{
    InboxWatchRequest request;
    request.email = std::move(email);
    request.password = QStringLiteral("senha");
    return request;
}

// Counts what the watcher reports through its two callbacks: checks it asks for and refused
// logins.
struct WatcherHarness {
    FakeWatchHub hub;
    RecordedPauses pauses;
    int checks = 0;
    int authFailures = 0;
    std::unique_ptr<InboxWatcher> watcher;

    explicit WatcherHarness(bool fakePauses = true)
    {
        InboxWatcherServices services;
        services.makeWatch = hub.factory();
        // Without this the watcher keeps its own timers, which the last test relies on.
        if (fakePauses) services.pause = pauses.pause();
        watcher = std::make_unique<InboxWatcher>(
            services, InboxWatcherCallbacks{[this] { ++checks; }, [this] { ++authFailures; }});
    }
    ~WatcherHarness()
    {
        // The recorded pauses still waiting end on the next pass of the loop.
        watcher.reset();
        // Runs the event loop while hub and pauses still exist, as coroutines that are finishing
        // may yet use them.
        QTest::qWait(50);
    }
};

} // namespace

TEST(InboxWatcher, FailedAttemptsWaitLongerEachTimeUntilOneReachesIdle)
{
    WatcherHarness h;
    const WatchScript fails{false, InboxWatchEnd::failed};
    const WatchScript idlesThenFails{true, InboxWatchEnd::failed};
    // Seven scripted endings. The eighth conversation has no script and stays in IDLE, which is
    // what stops the retries.
    h.hub.scripts = {fails, fails, fails, fails, fails, idlesThenFails, fails};
    h.pauses.holdFrom = std::chrono::hours(24);  // every retry passes at once
    // No polling interval, so the recorded pauses are the retry waits alone.
    h.watcher->watch(accountRequest(QStringLiteral("ana@example.com")), std::nullopt);

    ASSERT_TRUE(QTest::qWaitFor([&] { return h.hub.requests.size() == 8; }, 5000)) << h.hub.requests.size();
    // Five failures wait 5 s, 30 s, 2 min, 10 min and 10 min, the last being the ceiling. The
    // sixth attempt reaches IDLE before failing, which starts the steps over at 5 s; the seventh
    // does not, so 30 s follows. That makes seven waits between eight requests.
    EXPECT_EQ(h.pauses.asked, (QList<std::chrono::milliseconds>{5s, 30s, 2min, 10min, 10min, 5s, 30s}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.watcher->idling(); }, 2000));
    EXPECT_EQ(h.hub.mostOpen, 1);
    // Reconnecting does not by itself ask for a check.
    EXPECT_EQ(h.checks, 0);
}

TEST(InboxWatcher, EachEndingDecidesWhatFollows)
{
    struct Case {
        const char *name;
        InboxWatchEnd end;
        int authFailures;
        bool stillActive;
    };
    const Case cases[] = {
        {"refused login: stopped, told once", InboxWatchEnd::authFailed, 1, false},
        {"no IDLE: polling only", InboxWatchEnd::noIdle, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WatcherHarness h;
        h.hub.scripts = {WatchScript{false, c.end}};
        h.watcher->watch(accountRequest(QStringLiteral("ana@example.com")), 5min);
        // No conversation is open before the first request either, so the count of requests is
        // needed to know that one has begun and ended.
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.hub.open == 0 && !h.hub.requests.isEmpty(); }, 2000));
        // Leaves time for an unwanted second attempt to show itself before the count is checked.
        QTest::qWait(30);
        EXPECT_EQ(h.hub.requests.size(), 1);  // never reopened
        EXPECT_EQ(h.authFailures, c.authFailures);
        EXPECT_EQ(h.watcher->active(), c.stillActive);
        // 5 s is the first retry wait; its absence shows that no retry was even planned.
        EXPECT_FALSE(h.pauses.asked.contains(5s));
        // Polling goes on only while the watch does.
        h.pauses.elapse();
        // Ending the held polling pause yields one check when the server lacks IDLE, and none
        // after a refused login.
        EXPECT_EQ(h.checks, c.stillActive ? 1 : 0);
    }
}

TEST(InboxWatcher, PollsAtItsIntervalAndReportsNewMail)
{
    WatcherHarness h;
    h.watcher->watch(accountRequest(QStringLiteral("ana@example.com")), 15min);
    for (int i = 0; i < 3; ++i) h.pauses.elapse();
    EXPECT_EQ(h.checks, 3);
    // One pause is asked for at the start and another after each check, so three elapsed pauses
    // leave four requests, the last still waiting.
    EXPECT_EQ(h.pauses.asked, (QList<std::chrono::milliseconds>{15min, 15min, 15min, 15min}));

    ASSERT_TRUE(QTest::qWaitFor([&] { return h.watcher->idling(); }, 2000));
    // Same account but a different interval: this does open a new conversation, unlike a repeated
    // call with nothing changed.
    h.watcher->watch(accountRequest(QStringLiteral("ana@example.com")), std::nullopt);  // polling off
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.hub.requests.size() == 2 && h.watcher->idling(); }, 2000));
    const int checks = h.checks;
    h.hub.current.newMail();
    // The check is asked for inside the newMail() call itself, so no waiting is needed; the second
    // look after 20 ms shows it was asked for just once.
    EXPECT_EQ(h.checks, checks + 1);
    QTest::qWait(20);
    EXPECT_EQ(h.checks, checks + 1);
}

TEST(InboxWatcher, AnotherAccountEndsTheOpenConversationFirst)
{
    WatcherHarness h;
    h.watcher->watch(accountRequest(QStringLiteral("ana@example.com")), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.watcher->idling(); }, 2000));
    // The same account again changes nothing.
    h.watcher->watch(accountRequest(QStringLiteral("ana@example.com")), std::nullopt);
    // Gives a wrongly opened second conversation time to appear.
    QTest::qWait(20);
    EXPECT_EQ(h.hub.requests.size(), 1);

    h.watcher->watch(accountRequest(QStringLiteral("bruno@example.com")), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.hub.requests.size() == 2 && h.watcher->idling(); }, 2000));
    EXPECT_EQ(h.hub.requests.last().email, QStringLiteral("bruno@example.com"));
    // The new conversation can reach IDLE before the old one has closed, so the return to a single
    // one is waited for separately.
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.hub.open == 1; }, 2000));
    EXPECT_LE(h.hub.mostOpen, 2);  // the old one only finishing its interruption

    h.watcher->stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return h.hub.open == 0; }, 2000));
    EXPECT_FALSE(h.watcher->active());
}

TEST(InboxWatcher, GoingAwayMidPauseOrMidConversationLeavesNothingRunning)
{
    // With its own timers: a pause of minutes is cut short, and the sanitizer
    // sees no coroutine left behind.
    {
        WatcherHarness h(false);
        h.hub.scripts = {WatchScript{false, InboxWatchEnd::failed}};
        h.watcher->watch(accountRequest(QStringLiteral("ana@example.com")), 5min);
        // The one conversation has ended in failure, so the watcher is now between attempts, with
        // its retry wait and the polling pause both running.
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.hub.open == 0 && h.hub.requests.size() == 1; }, 2000));
        h.watcher.reset();
    }
    {
        WatcherHarness h(false);
        h.watcher->watch(accountRequest(QStringLiteral("ana@example.com")), 5min);
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.watcher->idling(); }, 2000));
        h.watcher.reset();
        // The hub belongs to the harness and outlives the watcher, so it can still tell that the
        // conversation closed after the watcher was destroyed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return h.hub.open == 0; }, 2000));
    }
}
