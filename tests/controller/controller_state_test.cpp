// The controller's state record: defaults, accessors, the snapshot handed to
// storage, and the restore at start.

#include "controller_fakes.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

// Checks the controller's state record from construction, through the restore at start, to the
// snapshots given to storage. Tests that need stored data fill h.storage->toRestore before
// restoreAccounts or initState, because the restore reads it from there. initState fills the state
// in a single change, while the first synchronisation or the account sheet waits until
// h.screen.finishFrame runs the queued callbacks. Checks placed before and after that call
// therefore see different stages of the start.
const QString ana = QStringLiteral("Ana@Example.com");
const QString bruno = QStringLiteral("bruno@example.com");

} // namespace

TEST(ControllerState, StartsWithTheDefaults)
{
    // initState is not called here, so these are the values of a controller that has not restored
    // anything.
    ControllerHarness h;
    const MailboxState &s = h.state();
    EXPECT_EQ(s.selectedFolder.name, FolderNames::inbox);
    EXPECT_FALSE(s.selectedMessage);
    EXPECT_TRUE(s.accounts.isEmpty());
    EXPECT_FALSE(s.activeAccount);
    EXPECT_EQ(s.syncPeriod, MailSyncPeriod::lastWeek);
    EXPECT_FALSE(s.restored);
    EXPECT_FALSE(s.syncing);
    EXPECT_TRUE(s.hasMoreMessages);
    EXPECT_FALSE(s.accountSheetShown);
    EXPECT_FALSE(h.controller->hasConfiguredAccount());
    EXPECT_FALSE(h.controller->activePassword());
    EXPECT_EQ(h.controller->activeSettings(), TavriAccountSettings{});
}

TEST(ControllerState, ActiveSettingsAndPasswordFollowTheActiveAccountKey)
{
    ControllerHarness h;
    TavriAccountSettings custom;
    custom.incomingHost = QStringLiteral("imap.example.com");
    custom.incomingPort = 1993;
    // The settings go in before the restore reads them, and for Bruno alone, so that a switch to
    // Ana finds none and falls back to the defaults.
    h.storage->toRestore.state.accountSettings.insert(accountKey(bruno), custom);
    h.restoreAccounts({ana, bruno}, {}, bruno);

    EXPECT_EQ(h.controller->activeSettings(), custom);
    EXPECT_EQ(h.controller->activePassword(), QStringLiteral("senha-") + bruno);
    EXPECT_TRUE(h.controller->hasConfiguredAccount());

    h.controller->switchAccount(ana);  // stored without settings
    EXPECT_EQ(h.controller->activeSettings(), TavriAccountSettings{});
}

TEST(ControllerState, SnapshotCopiesTheWorkingListUnderTheActiveAccount)
{
    ControllerHarness h;
    h.restoreAccounts({ana}, {{accountKey(ana), inboxPage(3, 1)}});
    // inboxPage(3, 1) holds UIDs 3, 2 and 1, so index 1 is UID 2. Its removal leaves 3 and 1, and
    // the marker "inbox|2".
    const MessageRef second = h.state().messages[1];

    h.controller->deleteMessageLocally(second);

    ASSERT_EQ(h.storage->persisted.size(), 1);
    const SavedState &saved = h.storage->persisted.last();
    EXPECT_EQ(saved.accounts, QStringList{ana});
    EXPECT_EQ(saved.activeAccount, ana);
    EXPECT_EQ(saved.passwords.value(accountKey(ana)), QStringLiteral("senha-") + ana);
    QList<qint64> savedUids;
    for (const MailMessage &m : saved.accountMessages.value(accountKey(ana))) savedUids.append(m.uid);
    // The extra parentheses keep the macro from taking the comma inside the braces as an argument
    // separator.
    EXPECT_EQ(savedUids, (QList<qint64>{3, 1}));
    EXPECT_EQ(saved.messages.size(), 2);
    EXPECT_EQ(saved.locallyDeletedUids.value(accountKey(ana)), QSet<QString>{"inbox|2"});
    // The snapshot in the state is a list of its own: later changes of the
    // working list leave it alone.
    h.controller->deleteMessageLocally(h.state().messages[0]);
    EXPECT_EQ(h.state().messages.size(), 1);
    // The save is fetched from the list again, since saved refers to an element that may have
    // moved when a further save was appended.
    EXPECT_EQ(h.storage->persisted.first().accountMessages.value(accountKey(ana)).size(), 2);
}

TEST(ControllerRestore, FillsTheStateInOneChangeAndSynchronisesAnAccountWithPassword)
{
    ControllerHarness h;
    SavedState &saved = h.storage->toRestore.state;
    saved.accounts = {ana, bruno};
    saved.activeAccount = bruno;
    saved.passwords.insert(accountKey(bruno), QStringLiteral("segredo"));
    saved.syncPeriod = MailSyncPeriod::lastYear;
    saved.cacheDirectory = QStringLiteral(" /tmp/cache ");
    saved.locallyDeletedUids.insert(accountKey(bruno), {QStringLiteral("inbox|15")});
    // The spam message stands first, so a selection taken simply from the head of the list would
    // give UID 5 where 4 is expected.
    QList<MailMessage> brunoMessages = {fetchedMessage(5, QStringLiteral("Junk")), fetchedMessage(4)};
    saved.accountMessages.insert(accountKey(bruno), brunoMessages);
    saved.messages = brunoMessages;

    h.controller->initState();

    EXPECT_EQ(h.stateChanges, 1);
    const MailboxState &s = h.state();
    EXPECT_TRUE(s.restored);
    EXPECT_EQ(s.accounts, (QStringList{ana, bruno}));
    EXPECT_EQ(s.activeAccount, bruno);
    EXPECT_EQ(s.cacheDirectory, QStringLiteral(" /tmp/cache "));
    EXPECT_EQ(s.syncPeriod, MailSyncPeriod::lastYear);
    EXPECT_EQ(uidsOf(s.messages), (QList<qint64>{5, 4}));
    ASSERT_TRUE(s.selectedMessage);
    // The reader starts on the first message of the shown folder, Entrada.
    EXPECT_EQ(s.selectedMessage->uid, 4);
    // Restoring alone writes nothing back, and the server is not called until the frame is
    // finished.
    EXPECT_TRUE(h.storage->persisted.isEmpty());
    EXPECT_TRUE(h.server->loginCalls.isEmpty());

    h.screen.finishFrame();
    ASSERT_EQ(h.server->loginCalls.size(), 2);  // inbox and spam passes
    EXPECT_EQ(h.server->loginCalls[0].email, bruno);
    EXPECT_EQ(h.server->loginCalls[0].password, QStringLiteral("segredo"));
    // lastYear is handed on as 365 days, whereas the default lastWeek gives 7.
    EXPECT_EQ(h.server->loginCalls[0].syncPeriodDays, 365);
    EXPECT_TRUE(h.screen.accountSheets.isEmpty());
}

TEST(ControllerRestore, WithoutAccountsOpensTheAccountSheetOnceAndDoesNotSynchronise)
{
    ControllerHarness h;
    h.controller->initState();
    EXPECT_TRUE(h.state().restored);
    h.screen.finishFrame();
    EXPECT_EQ(h.screen.accountSheets, (QList<std::optional<QString>>{std::nullopt}));
    EXPECT_TRUE(h.state().accountSheetShown);
    EXPECT_TRUE(h.server->loginCalls.isEmpty());
}

TEST(ControllerRestore, AnActiveAccountWithoutPasswordNeitherSynchronisesNorOpensTheSheet)
{
    ControllerHarness h;
    h.storage->toRestore.state.accounts = {ana};
    h.storage->toRestore.state.activeAccount = ana;
    h.controller->initState();
    h.screen.finishFrame();
    // An explicit syncInbox would open the sheet for an account without a password; the start
    // stays quiet instead.
    EXPECT_TRUE(h.server->loginCalls.isEmpty());
    EXPECT_TRUE(h.screen.accountSheets.isEmpty());
}

TEST(ControllerRestore, RewritesOnceWhenTheOlderListWasFound)
{
    ControllerHarness h;
    h.storage->toRestore.rewriteRequested = true;
    h.storage->toRestore.state.accounts = {ana};
    h.storage->toRestore.state.activeAccount = ana;
    // The plain list is filled and accountMessages stays empty, so the two messages saved under
    // Ana's key must have been filed there by the restore.
    h.storage->toRestore.state.messages = inboxPage(2, 1);
    h.controller->initState();
    ASSERT_EQ(h.storage->persisted.size(), 1);
    EXPECT_EQ(h.storage->persisted[0].accountMessages.value(accountKey(ana)).size(), 2);
}

TEST(ControllerRestore, AScreenGoneDuringTheRestoreChangesNothing)
{
    ControllerHarness h;
    h.storage->toRestore.state.accounts = {ana};
    h.storage->toRestore.state.activeAccount = ana;
    // The screen goes while storage is still reading, so the controller has to look at it after
    // the read and before it fills the state.
    h.storage->duringRestore = [&] { h.screen.shown = false; };
    h.controller->initState();
    EXPECT_FALSE(h.state().restored);
    EXPECT_TRUE(h.state().accounts.isEmpty());
    EXPECT_EQ(h.stateChanges, 0);
    // With no callback queued, a later frame cannot start a synchronisation either.
    EXPECT_TRUE(h.screen.pendingFrameCallbacks.empty());
}
