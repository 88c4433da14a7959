// Snack bars: one at a time; a success hides the current one, a failure
// waits behind it; plain ones go after their time, ones with an action stay
// until used.

#include "screens/shell/snack_bar_queue.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using Entry = HomeScreen::SnackEntry;
using namespace std::chrono_literals;

TEST(SnackBarQueue, FailureWaitsBehindTheCurrentBar)
{
    SnackBarQueue queue;
    queue.show(QStringLiteral("primeiro"), Entry::hideCurrentFirst, 4000ms, std::nullopt);
    queue.show(QStringLiteral("falhou"), Entry::queueBehindCurrent, 4000ms, std::nullopt);
    EXPECT_EQ(queue.text(), QStringLiteral("primeiro"));
    EXPECT_EQ(queue.pendingCount(), 1);
    queue.hideCurrent();
    EXPECT_EQ(queue.text(), QStringLiteral("falhou"));
    queue.hideCurrent();
    EXPECT_FALSE(queue.visible());
}

TEST(SnackBarQueue, SuccessHidesTheCurrentBarAtOnce)
{
    SnackBarQueue queue;
    queue.show(QStringLiteral("antigo"), Entry::hideCurrentFirst, 4000ms, std::nullopt);
    queue.show(QStringLiteral("novo"), Entry::hideCurrentFirst, 4000ms, std::nullopt);
    EXPECT_EQ(queue.text(), QStringLiteral("novo"));
    EXPECT_EQ(queue.pendingCount(), 0);
}

TEST(SnackBarQueue, PlainBarsGoAfterTheirTimeAndActionBarsStayUntilUsed)
{
    SnackBarQueue queue;
    int pressed = 0;
    queue.show(QStringLiteral("curto"), Entry::hideCurrentFirst, 50ms, std::nullopt);
    queue.show(QStringLiteral("Arquivo salvo."), Entry::queueBehindCurrent, 50ms,
               HomeScreen::SnackAction{QStringLiteral("ABRIR"), [&pressed] { ++pressed; }});
    EXPECT_TRUE(QTest::qWaitFor([&] { return queue.text() == QStringLiteral("Arquivo salvo."); }, 2000));
    EXPECT_EQ(queue.actionLabel(), QStringLiteral("ABRIR"));
    QTest::qWait(200);  // far beyond its duration: an action bar stays
    EXPECT_TRUE(queue.visible());
    queue.triggerAction();
    EXPECT_EQ(pressed, 1);
    EXPECT_FALSE(queue.visible());
    queue.triggerAction();  // nothing left to trigger
    EXPECT_EQ(pressed, 1);
}

} // namespace
