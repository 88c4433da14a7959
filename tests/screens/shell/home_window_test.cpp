// The window itself: its size and position come back on the next start, and
// closing it resolves whatever the controller still awaits from the screen.

#include "harness/home_screen_harness.h"

#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// Gives each test its own window-state file in a temporary folder. The folder belongs to the
// fixture, not to a run of the app, so a test may call start() and TearDown() more than once and a
// later start finds what an earlier run left.
class HomeWindow : public HomeScreenTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(profile.isValid());
        windowStatePath = profile.filePath(QStringLiteral("window-state.ini"));
        // The test process goes on after its windows close.
        QGuiApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override
    {
        // The harness goes first, while quitting is still off: windows it closes must not end the
        // application the remaining tests run in.
        HomeScreenTest::TearDown();
        QGuiApplication::setQuitOnLastWindowClosed(true);
    }
    void remember(QRect geometry)
    {
        // The settings object ends with this function, and its destructor flushes the value to
        // disk, so a start() that follows reads a complete file.
        QSettings settings(windowStatePath, QSettings::IniFormat);
        settings.setValue(QStringLiteral("window/geometry"), geometry);
    }
    bool waitGeometry(QRect expected)
    {
        // Polls because a window system may apply a new geometry only after some turns of the
        // event loop.
        return QTest::qWaitFor([&] { return window()->geometry() == expected; }, 2000);
    }

    QTemporaryDir profile;
};

TEST_F(HomeWindow, SizeAndPositionComeBackOnTheNextStart)
{
    const QRect placed(40, 30, 900, 650);
    start({1280, 800});
    window()->setGeometry(placed);
    ASSERT_TRUE(waitGeometry(placed));
    window()->close();  // the user closes the window
    TearDown();

    // Asks for 1280x800 again, so 900x650 at (40, 30) can only come from the remembered file.
    start({1280, 800});
    EXPECT_TRUE(waitGeometry(placed)) << "got " << window()->geometry().x() << "," << window()->geometry().y() << " "
                                      << window()->width() << "x" << window()->height();
}

struct RememberedCase {
    const char *name;
    QRect remembered;
    QRect expected;  // empty: the first size of a start without memory
};

TEST_F(HomeWindow, ARememberedPlaceOffEveryScreenOrTooSmallIsNotTakenAsIs)
{
    // The second place, (5000, 4000), lies off the screen: 900x650 is kept but moved to (0, 0).
    // The third, 200x100, is dropped altogether, so the window opens at the 1000x700 given to
    // start().
    const RememberedCase cases[] = {
        {"on the screen", QRect(100, 50, 700, 500), QRect(100, 50, 700, 500)},
        {"on a screen that is gone: same size, back on this one", QRect(5000, 4000, 900, 650), QRect(0, 0, 900, 650)},
        {"too small to use", QRect(10, 10, 200, 100), QRect()},
    };
    for (const RememberedCase &c : cases) {
        SCOPED_TRACE(c.name);
        remember(c.remembered);
        start({1000, 700});
        if (c.expected.isEmpty()) {
            // Only the size is compared, since the case fixes no position for a first start.
            EXPECT_TRUE(QTest::qWaitFor([&] { return window()->size() == QSize(1000, 700); }, 2000));
        } else {
            EXPECT_TRUE(waitGeometry(c.expected));
        }
        TearDown();
    }
}

// Awaits like the controller does, counting how often the wait ends.
struct Awaited {
    int count = 0;
    // Starts as true so that std::nullopt at the end proves the wait wrote it. The message starts
    // null anyway, so there the count is the proof.
    std::optional<bool> confirmation = true;
    MessageRef chosen;
};

// The coroutine keeps references to the bridge and to seen while suspended, so both must outlive
// the wait.
QCoro::Task<> awaitConfirmation(ScreenBridge *bridge, Awaited &seen)
{
    QCoro::Task<std::optional<bool>> asked = bridge->askConfirmation(
        {QStringLiteral("delete"), QStringLiteral("Remover conta?"), QStringLiteral("A conta sai deste app."),
         QStringLiteral("Cancelar"), QStringLiteral("Remover")});
    seen.confirmation = co_await std::move(asked);
    ++seen.count;
}

QCoro::Task<> awaitSearch(ScreenBridge *bridge, MessageList messages, Awaited &seen)
{
    QCoro::Task<MessageRef> shown = bridge->showSearch(std::move(messages), QStringLiteral("Entrada"));
    seen.chosen = co_await std::move(shown);
    ++seen.count;
}

TEST_F(HomeWindow, ClosingTheWindowResolvesTheOpenSearchAndConfirmationOnce)
{
    const QList<MailMessage> mail = {screenMessage(2, QStringLiteral("Ana"), QStringLiteral("Oi"), QStringLiteral("x")),
                                     screenMessage(1, QStringLiteral("Bia"), QStringLiteral("Olá"), QStringLiteral("y"))};
    restoreWith({QStringLiteral("eu@example.com")}, mail);
    start({1280, 800});
    ScreenBridge *bridge = activeSession()->bridge();
    Awaited search, confirmation;
    QCoro::Task<> searching = awaitSearch(bridge, toMessageList(mail), search);
    ASSERT_TRUE(waitFor(QStringLiteral("searchPage")));
    QCoro::Task<> asking = awaitConfirmation(bridge, confirmation);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge->confirmationPending(); }, 2000));
    QTest::qWait(300);  // the dialog is on screen

    window()->close();
    // Both waits have to end through the close itself, before the session is torn down below.
    EXPECT_TRUE(QTest::qWaitFor([&] { return search.count > 0 && confirmation.count > 0; }, 2000));
    EXPECT_FALSE(bridge->isShown());

    // The views going away afterwards answer nothing more.
    session.reset();
    // Runs the event loop so that a second, late resolution would still reach the counters.
    QTest::qWait(50);
    EXPECT_EQ(search.count, 1);
    EXPECT_EQ(confirmation.count, 1);
    EXPECT_EQ(search.chosen, nullptr);
    EXPECT_EQ(confirmation.confirmation, std::nullopt);
}

} // namespace
