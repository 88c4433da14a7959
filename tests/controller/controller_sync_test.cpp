// Synchronisation against a scripted server: pages, pauses, known UIDs,
// reports, failures, the guard, and accounts that change while it waits.

#include "controller/message_merging.h"
#include "controller_fakes.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

// Runs the controller's synchronisation against a fake server and checks which logins it makes and
// what it merges, saves and reports. A run fetches the inbox page by page, then the spam mailbox,
// and passes the UIDs already held for that mailbox with each login. loginAnswers is used up in
// call order, and the duringLogin hooks run while a login is awaited, which lets a test switch or
// delete accounts, hide the screen or destroy the controller midway. The account is fixed when the
// run starts, so later pages belong to it even if another is shown by then.
const QString ana = QStringLiteral("Ana@Example.com");
const QString bruno = QStringLiteral("bruno@example.com");
const QString timeoutText =
    QStringLiteral("O servidor demorou para responder. Verifique sua internet e tente novamente.");

// An account that is missing from the save and one with an empty list both give an empty result
// here. Tests that must tell them apart ask accountMessages.contains instead.
QList<qint64> savedUids(const SavedState &state, const QString &account)
{
    QList<qint64> uids;
    for (const MailMessage &m : state.accountMessages.value(accountKey(account))) uids.append(m.uid);
    return uids;
}

} // namespace

TEST(SyncInbox, FetchesFullPagesUntilAShortOneThenTheSpamMailbox)
{
    ControllerHarness h;
    h.restoreAccounts({ana}, {{accountKey(ana), {sentCopy(QStringLiteral("enviado"))}}});
    // The answers are taken in order. UIDs 45 to 26 and 25 to 6 are full pages of 20 and lead to a
    // further inbox call, UIDs 5 to 1 are a short page and end that pass, and the empty page
    // answers the spam call.
    h.server->loginAnswers = {FakeMailServer::successfulPage(inboxPage(45, 26)),
                              FakeMailServer::successfulPage(inboxPage(25, 6)),
                              FakeMailServer::successfulPage(inboxPage(5, 1)),
                              FakeMailServer::successfulPage({})};
    bool syncingDuringWait = false;
    // The flag is sampled while a login is pending, because it is false again once the run has
    // ended.
    h.server->duringLogin = {[&] { syncingDuringWait = h.state().syncing; }};

    runTask(h.controller->syncInbox());

    ASSERT_EQ(h.server->loginCalls.size(), 4);
    EXPECT_TRUE(syncingDuringWait);
    const auto &calls = h.server->loginCalls;
    EXPECT_EQ(calls[0].kind, ImapFolderKind::inbox);
    EXPECT_EQ(calls[2].kind, ImapFolderKind::inbox);
    EXPECT_EQ(calls[3].kind, ImapFolderKind::spam);
    // The sent copy is already held but has UID 0, which is no server UID and must not be passed
    // as known.
    EXPECT_TRUE(calls[0].knownUids.isEmpty());
    EXPECT_EQ(calls[1].knownUids.size(), 20);
    EXPECT_TRUE(calls[2].knownUids.contains(26) && calls[2].knownUids.contains(6));
    EXPECT_TRUE(calls[3].knownUids.isEmpty());  // nothing held from the spam mailbox
    EXPECT_EQ(calls[0].syncPeriodDays, 7);
    // Three inbox pages have two pauses between them; going on to the spam mailbox adds none.
    EXPECT_EQ(h.pauses, (QList<std::chrono::milliseconds>{std::chrono::milliseconds(400),
                                                         std::chrono::milliseconds(400)}));

    const MailboxState &s = h.state();
    EXPECT_FALSE(s.syncing);
    EXPECT_FALSE(s.hasMoreMessages);
    ASSERT_EQ(s.messages.size(), 46);
    EXPECT_EQ(s.messages.first()->uid, 45);
    EXPECT_EQ(s.messages[44]->uid, 1);
    EXPECT_EQ(s.messages.last()->uid, 0);  // the sent copy after every fetched one
    EXPECT_EQ(s.selectedMessage, s.messages.first());
    EXPECT_EQ(h.screen.snackTexts(), QStringList{"45 email(s) sincronizado(s)."});
    // Saved after every page, each save holding what was merged so far.
    ASSERT_EQ(h.storage->persisted.size(), 4);
    // The first page of 20 and the sent copy make 21, the second page makes 41, and the third
    // brings 46, which the empty spam page leaves as it is.
    EXPECT_EQ(savedUids(h.storage->persisted[0], ana).size(), 21);
    EXPECT_EQ(savedUids(h.storage->persisted[1], ana).size(), 41);
    EXPECT_EQ(savedUids(h.storage->persisted[3], ana).size(), 46);
}

TEST(SyncInbox, ReportsWhenNothingIsNew)
{
    ControllerHarness h;
    h.restoreAccounts({ana});
    // No answers are scripted, so both calls bring nothing: one login for the inbox, one for spam,
    // and the report without a count.
    runTask(h.controller->syncInbox());
    EXPECT_EQ(h.server->loginCalls.size(), 2);
    EXPECT_EQ(h.screen.snackTexts(), QStringList{"Entrada e Spam sincronizados."});
    EXPECT_TRUE(h.pauses.isEmpty());
}

TEST(SyncInbox, WithoutAccountOrPasswordOpensTheAccountSheetAndChangesNothingElse)
{
    {
        ControllerHarness h;
        runTask(h.controller->syncInbox());
        EXPECT_EQ(h.screen.accountSheets, (QList<std::optional<QString>>{std::nullopt}));
        EXPECT_TRUE(h.server->loginCalls.isEmpty());
        EXPECT_EQ(h.stateChanges, 0);
    }
    {
        ControllerHarness h;
        h.restoreAccounts({ana}, {}, std::nullopt, /*withPasswords=*/false);
        runTask(h.controller->syncInbox());
        // With an account at hand the sheet opens for that address, so the user can supply its
        // missing password.
        EXPECT_EQ(h.screen.accountSheets, (QList<std::optional<QString>>{ana}));
        EXPECT_TRUE(h.server->loginCalls.isEmpty());
        EXPECT_EQ(h.stateChanges, 0);
        EXPECT_FALSE(h.state().syncing);
    }
}

TEST(SyncInbox, KnownUidsIncludeTheRemovedInAppMarkersOfEachMailbox)
{
    ControllerHarness h;
    // A marker names a mailbox and a UID. "inbox|7" joins the held UID 3 in the inbox call and
    // "junk|9" joins the held UID 4 in the spam call, while "spam|x" and "inbox|" contain no
    // number and have to be skipped.
    h.storage->toRestore.state.locallyDeletedUids.insert(
        accountKey(ana), {QStringLiteral("inbox|7"), QStringLiteral("junk|9"), QStringLiteral("spam|x"),
                          QStringLiteral("inbox|")});
    h.restoreAccounts({ana}, {{accountKey(ana), {fetchedMessage(3), fetchedMessage(4, QStringLiteral("Junk"))}}});
    runTask(h.controller->syncInbox());
    ASSERT_EQ(h.server->loginCalls.size(), 2);
    EXPECT_EQ(h.server->loginCalls[0].knownUids, (QSet<qint64>{3, 7}));
    EXPECT_EQ(h.server->loginCalls[1].knownUids, (QSet<qint64>{4, 9}));
}

TEST(SyncInbox, AFailureEndsTheSyncWithTheServerMessageAndKeepsMergedPages)
{
    ControllerHarness h;
    h.restoreAccounts({ana});
    // The full page of 20 forces a second inbox call, the empty page ends that pass, and so the
    // failure falls on the spam call.
    h.server->loginAnswers = {FakeMailServer::successfulPage(inboxPage(20, 1)),
                              FakeMailServer::successfulPage({}),  // the inbox is done
                              FakeMailServer::failure(timeoutText)};

    runTask(h.controller->syncInbox());

    EXPECT_EQ(h.server->loginCalls.size(), 3);
    EXPECT_EQ(h.screen.snacks.size(), 1);
    EXPECT_EQ(h.screen.snacks[0].text, timeoutText);
    EXPECT_EQ(h.screen.snacks[0].entry, HomeScreen::SnackEntry::queueBehindCurrent);
    EXPECT_EQ(h.state().messages.size(), 20);
    EXPECT_FALSE(h.state().syncing);
    EXPECT_FALSE(h.state().hasMoreMessages);
    // One save for the full page and one for the empty page; the failed call adds none.
    ASSERT_EQ(h.storage->persisted.size(), 2);
    EXPECT_EQ(savedUids(h.storage->persisted.last(), ana).size(), 20);
}

TEST(SyncInbox, AFailingInboxPassSkipsTheSpamPass)
{
    ControllerHarness h;
    h.restoreAccounts({ana});
    h.server->loginAnswers = {FakeMailServer::failure(timeoutText)};
    runTask(h.controller->syncInbox());
    EXPECT_EQ(h.server->loginCalls.size(), 1);
    EXPECT_EQ(h.screen.snackTexts(), QStringList{timeoutText});
    EXPECT_TRUE(h.storage->persisted.isEmpty());
}

TEST(SyncInbox, ASecondRequestWhileOneRunsIsIgnored)
{
    ControllerHarness h;
    h.restoreAccounts({ana});
    // The nested request runs while the outer one still waits for its login. If it were let
    // through, it would add logins and a second report.
    h.server->duringLogin = {[&] { runTask(h.controller->syncInbox()); }};
    runTask(h.controller->syncInbox());
    EXPECT_EQ(h.server->loginCalls.size(), 2);  // one inbox and one spam pass
    EXPECT_EQ(h.screen.snacks.size(), 1);
}

TEST(SyncInbox, PagesFetchedAfterASwitchAreFiledUnderTheSynchronisedAccount)
{
    ControllerHarness h;
    // Both accounts hold a spam message, with UIDs 33 and 900, so the known UIDs of the spam call
    // tell whose list was read.
    h.restoreAccounts({ana, bruno},
                      {{accountKey(ana), {fetchedMessage(50), fetchedMessage(33, QStringLiteral("Junk"))}},
                       {accountKey(bruno), {fetchedMessage(900, QStringLiteral("Junk"))}}});
    h.server->loginAnswers = {FakeMailServer::successfulPage(inboxPage(70, 51)),
                              FakeMailServer::successfulPage({fetchedMessage(40)}),
                              FakeMailServer::successfulPage({fetchedMessage(8, QStringLiteral("Junk"))})};
    h.server->duringLogin = {[&] { h.controller->switchAccount(bruno); }};

    runTask(h.controller->syncInbox());

    const MailboxState &s = h.state();
    EXPECT_EQ(s.activeAccount, bruno);
    EXPECT_EQ(uidsOf(s.messages), QList<qint64>{900});  // the shown list is Bruno's, untouched
    const MessageList anaList = s.accountMessages.value(accountKey(ana));
    // Ana's 2 stored messages and the 20, 1 and 1 fetched ones make 24. Sorted by UID, the page 70
    // to 51 fills the first 20 places, and the rest follow from index 20.
    ASSERT_EQ(anaList.size(), 24);
    EXPECT_EQ(anaList.first()->uid, 70);
    EXPECT_EQ(uidsOf(anaList.mid(20)), (QList<qint64>{50, 40, 33, 8}));
    // The spam pass knew Ana's own spam UIDs, not those of the list shown.
    ASSERT_EQ(h.server->loginCalls.size(), 3);
    EXPECT_EQ(h.server->loginCalls[2].knownUids, QSet<qint64>{33});
    for (const auto &call : h.server->loginCalls) EXPECT_EQ(call.email, ana);
    EXPECT_EQ(h.screen.snackTexts(), QStringList{"22 email(s) sincronizado(s)."});
    // The saves hold Bruno's list for Bruno and the merged pages for Ana.
    EXPECT_EQ(savedUids(h.storage->persisted.last(), bruno), QList<qint64>{900});
    EXPECT_EQ(savedUids(h.storage->persisted.last(), ana).size(), 24);
}

TEST(SyncInbox, AnAccountRemovedMeanwhileIsNotBroughtBack)
{
    ControllerHarness h;
    h.restoreAccounts({ana, bruno}, {}, bruno);
    // A page of 20 would normally lead to another inbox call, so the single login shows that the
    // run stops once its account is gone.
    h.server->loginAnswers = {FakeMailServer::successfulPage(inboxPage(20, 1))};
    h.server->duringLogin = {[&] { runTask(h.controller->deleteAccount(bruno)); }};

    runTask(h.controller->syncInbox());

    EXPECT_EQ(h.server->loginCalls.size(), 1);
    EXPECT_EQ(h.state().activeAccount, ana);
    EXPECT_FALSE(h.state().accountMessages.contains(accountKey(bruno)));
    EXPECT_TRUE(h.state().messages.isEmpty());
    EXPECT_FALSE(h.state().syncing);
    // The 20 dropped messages are not counted, so the report says that nothing was new. The last
    // report is read because the deletion may add one of its own.
    EXPECT_EQ(h.screen.snackTexts().last(), QStringLiteral("Entrada e Spam sincronizados."));
    EXPECT_FALSE(h.storage->persisted.last().accountMessages.contains(accountKey(bruno)));
}

TEST(SyncInbox, AScreenGoneDuringAServerCallStopsWithoutTouchingTheState)
{
    ControllerHarness h;
    h.restoreAccounts({ana});
    h.server->loginAnswers = {FakeMailServer::successfulPage(inboxPage(5, 1))};
    // The server still answers with 5 messages, so the controller has to look at the screen again
    // after the wait and before it merges.
    h.server->duringLogin = {[&] { h.screen.shown = false; }};
    h.stateChanges = 0;
    runTask(h.controller->syncInbox());
    EXPECT_EQ(h.stateChanges, 1);  // only the start of the sync
    EXPECT_TRUE(h.state().messages.isEmpty());
    EXPECT_TRUE(h.screen.snacks.isEmpty());
    EXPECT_TRUE(h.storage->persisted.isEmpty());
}

TEST(SyncInbox, AControllerDestroyedDuringAServerCallIsNotTouched)
{
    ControllerHarness h;
    h.restoreAccounts({ana});
    h.server->loginAnswers = {FakeMailServer::successfulPage(inboxPage(5, 1))};
    h.server->duringLogin = {[&] { h.controller.reset(); }};
    // The task is kept in a variable of the test, apart from h.controller, which the hook resets
    // while the login is pending.
    auto task = h.controller->syncInbox();
    runTask(std::move(task));
    EXPECT_FALSE(h.controller);
    EXPECT_TRUE(h.storage->persisted.isEmpty());
}
