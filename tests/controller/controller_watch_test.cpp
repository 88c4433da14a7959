// New mail by itself, as the controller runs it: when the watch starts and
// stops, the checks it asks for, what they show, and the notices.

#include "controller_fakes.h"
#include "watch_fakes.h"

#include "support/run_task.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const QString ana = QStringLiteral("ana@example.com");
const QString bruno = QStringLiteral("bruno@example.com");
const QString wrongCredentials = QStringLiteral("Email ou senha incorretos. Confira os dados e tente novamente.");

struct WatchingHarness {
    FakeWatchHub hub;
    RecordedPauses pauses;
    std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
    ControllerHarness h{[this](MailboxControllerServices &services) {
        services.makeInboxWatch = hub.factory();
        services.watcherPause = pauses.pause();
        services.notifier = notifier;
    }};

    ~WatchingHarness()
    {
        // The recorded pauses still waiting end on the next pass of the loop.
        h.controller.reset();
        QTest::qWait(50);
    }

    // Restored with one message held, synchronised once, the window in the
    // background, the watch in IDLE.
    void startWatching(QStringList accounts = {ana})
    {
        h.restoreAccounts(accounts, {{accountKey(accounts.first()), {fetchedMessage(10)}}});
        runTask(h.controller->syncInbox());
        h.screen.snacks.clear();
        h.controller->newMail()->setWindowActive(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.controller->inboxWatcher().idling(); }, 2000));
    }

    // The watch reports new mail; waits for the check it asks for to end.
    void reportNewMail()
    {
        const qsizetype calls = h.server->loginCalls.size();
        hub.current.newMail();
        ASSERT_TRUE(QTest::qWaitFor([&] { return h.server->loginCalls.size() > calls && !h.state().syncing; }, 2000));
    }
};

MailMessage from(qint64 uid, QString sender, QString subject)
{
    MailMessage message = fetchedMessage(uid);
    message.sender = std::move(sender);
    message.subject = std::move(subject);
    return message;
}

} // namespace

TEST(NewMailWatch, StartsAfterTheFirstSynchronisationForTheActiveAccount)
{
    WatchingHarness w;
    w.h.restoreAccounts({ana, bruno});
    QTest::qWait(20);
    EXPECT_TRUE(w.hub.requests.isEmpty());  // not before a synchronisation

    runTask(w.h.controller->syncInbox());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.h.controller->inboxWatcher().idling(); }, 2000));
    ASSERT_EQ(w.hub.requests.size(), 1);
    EXPECT_EQ(w.hub.requests[0].email, ana);
    EXPECT_EQ(w.hub.requests[0].password, QStringLiteral("senha-") + ana);
    EXPECT_TRUE(w.pauses.asked.contains(5min));  // polling every 5 minutes by default

    // Switching moves the one watch to the other account; removing it ends it.
    w.h.controller->switchAccount(bruno);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.hub.requests.size() == 2 && w.hub.open == 1; }, 2000));
    EXPECT_EQ(w.hub.requests[1].email, bruno);
    runTask(w.h.controller->deleteAccount(bruno));
    // The remaining account is watched now.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.hub.requests.size() == 3 && w.hub.open == 1; }, 2000));
    EXPECT_EQ(w.hub.requests[2].email, ana);
    runTask(w.h.controller->deleteAccount(ana));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.hub.open == 0; }, 2000));
    EXPECT_FALSE(w.h.controller->inboxWatcher().active());
    EXPECT_LE(w.hub.mostOpen, 2);  // an old one only while it finishes its interruption
}

TEST(NewMailWatch, ReportedMailIsFetchedAndAnnouncedInTheBackground)
{
    WatchingHarness w;
    w.startWatching();
    w.h.server->loginAnswers = {FakeMailServer::successfulPage({from(11, QStringLiteral("Carla <Souza> & Cia"),
                                                                       QStringLiteral("Reunião <b>amanhã</b> & depois"))})};
    w.reportNewMail();

    EXPECT_EQ(uidsOf(w.h.state().messages), (QList<qint64>{11, 10}));
    ASSERT_EQ(w.notifier->notices.size(), 1);
    EXPECT_EQ(w.notifier->notices[0].summary, QStringLiteral("Carla <Souza> & Cia"));
    EXPECT_EQ(w.notifier->notices[0].body, QStringLiteral("Reunião &lt;b&gt;amanhã&lt;/b&gt; &amp; depois"));
    EXPECT_EQ(w.h.controller->newMail()->windowTitle(), QStringLiteral("TAVRIMAIL (1)"));
    EXPECT_EQ(w.h.screen.snackTexts(), QStringList{QStringLiteral("1 email(s) sincronizado(s).")});

    // Several in one check: one notice, the count and the newest sender.
    w.h.server->loginAnswers = {FakeMailServer::successfulPage(
        {from(12, QStringLiteral("Davi"), QStringLiteral("a")), from(14, QStringLiteral("Elisa"), QStringLiteral("b")),
         from(13, QStringLiteral("Fábio"), QStringLiteral("c"))})};
    w.reportNewMail();
    ASSERT_EQ(w.notifier->notices.size(), 2);
    EXPECT_EQ(w.notifier->notices[1].summary, QStringLiteral("3 novos emails"));
    EXPECT_EQ(w.notifier->notices[1].body, QStringLiteral("Elisa"));
    EXPECT_EQ(w.h.controller->newMail()->windowTitle(), QStringLiteral("TAVRIMAIL (4)"));

    // The window comes back: the count clears.
    w.h.controller->newMail()->setWindowActive(true);
    EXPECT_EQ(w.h.controller->newMail()->windowTitle(), QStringLiteral("TAVRIMAIL"));

    // A click on the notice opens the newest message in Entrada.
    w.h.controller->selectFolder(MailFolder::all()[1]);
    w.notifier->lastActivation();
    EXPECT_EQ(w.h.state().selectedFolder.name, FolderNames::inbox);
    ASSERT_TRUE(w.h.state().selectedMessage);
    EXPECT_EQ(w.h.state().selectedMessage->uid, 14);
}

TEST(NewMailWatch, NoNoticeWhileTheWindowIsActiveForAManualSyncOrForNothingNew)
{
    WatchingHarness w;
    w.startWatching();
    // A check that finds nothing says nothing at all.
    w.reportNewMail();
    EXPECT_TRUE(w.h.screen.snacks.isEmpty());
    EXPECT_TRUE(w.notifier->notices.isEmpty());

    // The user's own synchronisation, in the background: no notice.
    w.h.server->loginAnswers = {FakeMailServer::successfulPage({fetchedMessage(11)})};
    runTask(w.h.controller->syncInbox());
    EXPECT_TRUE(w.notifier->notices.isEmpty());
    EXPECT_EQ(w.h.controller->newMail()->unseenCount(), 0);

    // An automatic check with the window active: the list changes, no notice.
    w.h.controller->newMail()->setWindowActive(true);
    w.h.server->loginAnswers = {FakeMailServer::successfulPage({fetchedMessage(12)})};
    w.reportNewMail();
    EXPECT_EQ(uidsOf(w.h.state().messages), (QList<qint64>{12, 11, 10}));
    EXPECT_TRUE(w.notifier->notices.isEmpty());
    EXPECT_EQ(w.h.controller->newMail()->windowTitle(), QStringLiteral("TAVRIMAIL"));

    // A failing automatic check shows nothing either.
    w.h.screen.snacks.clear();
    w.h.server->loginAnswers = {FakeMailServer::failure(QStringLiteral("O servidor demorou para responder."))};
    w.reportNewMail();
    EXPECT_TRUE(w.h.screen.snacks.isEmpty());
}

TEST(NewMailWatch, MailReportedDuringASynchronisationIsCheckedRightAfterIt)
{
    WatchingHarness w;
    w.startWatching();
    w.h.server->duringLogin = {[&] { w.hub.current.newMail(); }};  // while the user's sync runs
    w.h.server->loginAnswers = {FakeMailServer::successfulPage({}), FakeMailServer::successfulPage({}),
                                FakeMailServer::successfulPage({fetchedMessage(11)})};
    const qsizetype before = w.h.server->loginCalls.size();
    runTask(w.h.controller->syncInbox());
    // The user's two passes, then the check's two.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.h.server->loginCalls.size() == before + 4 && !w.h.state().syncing; }, 2000));
    EXPECT_EQ(uidsOf(w.h.state().messages), (QList<qint64>{11, 10}));
    EXPECT_EQ(w.notifier->notices.size(), 1);
}

TEST(NewMailWatch, RefusedLoginStopsWatchingUntilTheUserSynchronises)
{
    WatchingHarness w;
    w.startWatching();
    // A check's login refused: no snack bar, and no watch any more.
    w.h.server->loginAnswers = {FakeMailServer::failure(wrongCredentials)};
    w.reportNewMail();
    EXPECT_TRUE(w.h.screen.snacks.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.hub.open == 0; }, 2000));
    EXPECT_FALSE(w.h.controller->inboxWatcher().active());

    // The user's own synchronisation shows the failure and keeps it stopped.
    w.h.server->loginAnswers = {FakeMailServer::failure(wrongCredentials)};
    runTask(w.h.controller->syncInbox());
    EXPECT_EQ(w.h.screen.snackTexts(), QStringList{wrongCredentials});
    EXPECT_FALSE(w.h.controller->inboxWatcher().active());

    // Once it succeeds the watch comes back.
    runTask(w.h.controller->syncInbox());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.h.controller->inboxWatcher().idling(); }, 2000));

}

TEST(NewMailWatch, TheWatchsOwnRefusedLoginStopsItUntilTheUserSynchronises)
{
    WatchingHarness w;
    w.hub.scripts = {WatchScript{false, InboxWatchEnd::authFailed}};
    w.h.restoreAccounts({ana});
    runTask(w.h.controller->syncInbox());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.hub.requests.size() == 1 && w.hub.open == 0; }, 2000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.h.controller->inboxWatcher().active(); }, 2000));
    QTest::qWait(20);
    EXPECT_EQ(w.hub.requests.size(), 1);
    EXPECT_TRUE(w.h.screen.snackTexts() == QStringList{QStringLiteral("Entrada e Spam sincronizados.")});

    runTask(w.h.controller->syncInbox());
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.h.controller->inboxWatcher().idling(); }, 2000));
    EXPECT_EQ(w.hub.requests.size(), 2);
}

TEST(NewMailWatch, TheCheckSettingIsKeptAndManualOnlyEndsTheWatch)
{
    WatchingHarness w;
    w.startWatching();
    runTask(w.h.controller->changeNewMailCheck(NewMailCheck::every30Minutes));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.pauses.asked.contains(30min); }, 2000));
    EXPECT_EQ(w.h.controller->newMailCheckLabel(), QStringLiteral("A cada 30 minutos"));

    runTask(w.h.controller->changeNewMailCheck(NewMailCheck::manualOnly));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.hub.open == 0; }, 2000));
    EXPECT_FALSE(w.h.controller->inboxWatcher().active());
    EXPECT_EQ(w.h.controller->newMailCheckIndex(), 3);

    EXPECT_EQ(NewMailChecks::labels(), (QStringList{QStringLiteral("A cada 5 minutos"), QStringLiteral("A cada 15 minutos"),
                                                    QStringLiteral("A cada 30 minutos"), QStringLiteral("Só manualmente")}));
    for (const NewMailCheck check : NewMailChecks::all())
        EXPECT_EQ(NewMailChecks::fromPreference(NewMailChecks::toPreference(check)), check);
    EXPECT_EQ(NewMailChecks::fromPreference(std::nullopt), NewMailCheck::every5Minutes);
    EXPECT_EQ(NewMailChecks::fromPreference(QStringLiteral("7")), NewMailCheck::every5Minutes);
}

TEST(NewMailWatch, ACheckDueAfterTheScreenWentAwayEndsTheWatch)
{
    WatchingHarness w;
    w.startWatching();
    const qsizetype calls = w.h.server->loginCalls.size();
    w.h.screen.shown = false;
    w.hub.current.newMail();
    EXPECT_EQ(w.h.server->loginCalls.size(), calls);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.hub.open == 0; }, 2000));
    EXPECT_FALSE(w.h.controller->inboxWatcher().active());
}
