// Every answer the controller awaits from the home screen (a confirmation, a
// search result) resolves exactly once: by the user, by dismissing, or when
// the screen goes; whatever comes after that is ignored.

#include "screens/shell/screen_bridge.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// What one awaited answer ended with. An empty confirmation and a null message are both the
// initial values and valid outcomes, so count is what tells "still waiting" from "ended without an
// answer".
struct Seen {
    int count = 0;
    std::optional<bool> confirmation;
    MessageRef searchResult;
};

// Awaits like the controller does, counting how often the wait ends.
QCoro::Task<> awaitConfirmation(ScreenBridge &bridge, Seen &seen)
{
    QCoro::Task<std::optional<bool>> asked = bridge.askConfirmation({QStringLiteral("delete"), QStringLiteral("Remover?"),
                                                                     QString(), QStringLiteral("Cancelar"),
                                                                     QStringLiteral("Remover")});
    seen.confirmation = co_await std::move(asked);
    ++seen.count;
}

// Takes the list by value: it then lives in the coroutine and can be moved on to the bridge
// whatever the caller does with its own.
QCoro::Task<> awaitSearch(ScreenBridge &bridge, MessageList messages, Seen &seen)
{
    QCoro::Task<MessageRef> shown = bridge.showSearch(std::move(messages), QStringLiteral("Entrada"));
    seen.searchResult = co_await std::move(shown);
    ++seen.count;
}

// The order matters: index 0 is "Primeiro" and index 1 is "Segundo", which the choice of result 1
// relies on.
MessageList twoMessages()
{
    MailMessage a;
    a.uid = 2;
    a.subject = QStringLiteral("Primeiro");
    MailMessage b;
    b.uid = 1;
    b.subject = QStringLiteral("Segundo");
    return {makeMessageRef(a), makeMessageRef(b)};
}

// True once each listed wait has ended at least once, false after two seconds. A count of 2 passes
// here too; the exact number is checked by the tests after the late calls.
bool settle(const std::vector<const Seen *> &all)
{
    return QTest::qWaitFor([&] {
        for (const Seen *s : all)
            if (s->count == 0) return false;
        return true;
    }, 2000);
}

// What the user (or nobody) does before the window closes.
enum class Before { nothing, confirmAndChoose, dismissBoth };

struct Case {
    const char *name;
    Before before;
    // Concerns the first confirmation only; the queued one is expected to end empty in each case.
    std::optional<bool> firstConfirmation;
    bool searchChoseOne;
};

TEST(ScreenBridgeAnswers, EachAwaitedAnswerResolvesOnceAlsoWhenTheWindowCloses)
{
    const Case cases[] = {
        {"window closes with everything pending", Before::nothing, std::nullopt, false},
        {"answered, then the window closes", Before::confirmAndChoose, true, true},
        {"dismissed (Esc), then the window closes", Before::dismissBoth, std::nullopt, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScreenBridge bridge(nullptr);
        bridge.setShown(true);
        Seen first, queued, search;
        QCoro::Task<> a = awaitConfirmation(bridge, first);
        QCoro::Task<> b = awaitConfirmation(bridge, queued);  // waits behind the first
        // A search does not queue behind the confirmations: both are pending at the same time, as
        // the two assertions below require.
        QCoro::Task<> s = awaitSearch(bridge, twoMessages(), search);
        ASSERT_TRUE(bridge.confirmationPending());
        ASSERT_NE(bridge.search(), nullptr);

        // Button 1 answers true and -1 answers nothing, so the first wait ends with std::nullopt.
        // The event loop is not run before the window closes, and the queued confirmation must not
        // inherit the first one's answer.
        if (c.before == Before::confirmAndChoose) {
            bridge.answerConfirmation(1);
            bridge.chooseSearchResult(1);
        } else if (c.before == Before::dismissBoth) {
            bridge.answerConfirmation(-1);
            bridge.closeSearch();
        }

        // The window closes: the views report the screen gone.
        bridge.setShown(false);
        // Goes on only when all three waits have ended; the counts below would otherwise mix up
        // "late" and "never".
        ASSERT_TRUE(settle({&first, &queued, &search}));
        EXPECT_FALSE(bridge.confirmationPending());
        EXPECT_EQ(bridge.search(), nullptr);

        // Late calls from views that are still going away change nothing.
        bridge.answerConfirmation(1);
        bridge.answerConfirmation(0);
        bridge.chooseSearchResult(0);
        bridge.closeSearch();
        bridge.setShown(false);
        // Gives a wrongly repeated answer time to arrive before the counts are read.
        QTest::qWait(20);

        EXPECT_EQ(first.count, 1);
        EXPECT_EQ(queued.count, 1);
        EXPECT_EQ(search.count, 1);
        EXPECT_EQ(first.confirmation, c.firstConfirmation);
        EXPECT_EQ(queued.confirmation, std::nullopt) << "the queued confirmation was never shown";
        // Must be an ASSERT: the subject is read through this pointer below, and a null one would
        // crash the test.
        ASSERT_EQ(bool(search.searchResult), c.searchChoseOne);
        if (c.searchChoseOne) {
            EXPECT_EQ(search.searchResult->subject, QStringLiteral("Segundo"));
        }
    }
}

TEST(ScreenBridgeAnswers, NothingIsAskedOnceTheScreenHasGone)
{
    ScreenBridge bridge(nullptr);
    // Shown and then gone again, so the bridge is in the state that follows a closed window, not
    // in that of a new one.
    bridge.setShown(true);
    bridge.setShown(false);
    Seen confirmation, search;
    QCoro::Task<> a = awaitConfirmation(bridge, confirmation);
    QCoro::Task<> s = awaitSearch(bridge, twoMessages(), search);
    // The real check of this test: the values expected below are also the initial ones, so only
    // the counts show that the waits ended instead of hanging.
    ASSERT_TRUE(settle({&confirmation, &search}));
    EXPECT_FALSE(bridge.confirmationPending());
    EXPECT_EQ(bridge.search(), nullptr);
    EXPECT_EQ(confirmation.confirmation, std::nullopt);
    EXPECT_EQ(search.searchResult, nullptr);
}

} // namespace
