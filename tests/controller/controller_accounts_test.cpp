// Accounts and settings: switching, adding, deleting, the synchronisation
// period and the cache directory.

#include "controller_fakes.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

const QString ana = QStringLiteral("Ana@Example.com");
const QString bruno = QStringLiteral("bruno@example.com");
const QString carla = QStringLiteral("carla@example.com");

// Builds a successful login by laying the account's details over a page from the fake server. The
// address is passed on exactly as given, so a test can hand over blanks and odd case.
TavriLoginResult loginOf(const QString &email, QList<MailMessage> messages, QString password = QStringLiteral("nova"))
{
    TavriLoginResult result = FakeMailServer::successfulPage(std::move(messages));
    result.email = email;
    result.password = password;
    result.settings.incomingHost = QStringLiteral("imap.example.com");
    return result;
}

// Looks a folder up by name and falls back to a default MailFolder when none matches.
MailFolder folderNamed(const QString &name)
{
    for (const MailFolder &folder : MailFolder::all())
        if (folder.name == name) return folder;
    return {};
}

} // namespace

// Bruno's stored list mixes a Junk message with an inbox one, and Ana's list is changed before the
// switch. The test can then tell which folder is shown and whether the change was kept.
TEST(SwitchAccount, ShowsTheStoredListOfTheOtherAccountWithoutSynchronising)
{
    ControllerHarness h;
    h.restoreAccounts({ana, bruno}, {{accountKey(ana), {fetchedMessage(5)}},
                                     {accountKey(bruno), {fetchedMessage(9, QStringLiteral("Junk")), fetchedMessage(8)}}});
    h.controller->selectFolder(folderNamed(FolderNames::spam));
    h.controller->moveMessage(h.state().messages.first(), FolderNames::archive);  // Ana's list changed
    // Clears the count of the preparing steps, so the single change expected below belongs to the
    // switch.
    h.stateChanges = 0;

    // Blanks and capitals must not matter, and the active account ends up in the stored spelling,
    // not the one typed here.
    h.controller->switchAccount(QStringLiteral(" BRUNO@example.com "));

    const MailboxState &s = h.state();
    EXPECT_EQ(h.stateChanges, 1);
    EXPECT_EQ(s.activeAccount, bruno);
    EXPECT_EQ(uidsOf(s.messages), (QList<qint64>{9, 8}));
    EXPECT_EQ(s.selectedFolder.name, FolderNames::inbox);
    ASSERT_TRUE(s.selectedMessage);
    // Message 9 comes first in the list but was fetched from Junk. With the inbox selected, 8 is
    // the first one to show.
    EXPECT_EQ(s.selectedMessage->uid, 8);
    EXPECT_TRUE(s.hasMoreMessages);
    // The move made before the switch must be in the list set aside for Ana, or it would be lost
    // when she becomes active again.
    EXPECT_EQ(s.accountMessages.value(accountKey(ana)).first()->folder, FolderNames::archive);
    EXPECT_TRUE(h.server->loginCalls.isEmpty());
    EXPECT_EQ(h.storage->persisted.last().activeAccount, bruno);
}

TEST(SwitchAccount, IgnoresTheActiveAccountInAnotherCaseAndUnknownAddresses)
{
    ControllerHarness h;
    h.restoreAccounts({ana, bruno});
    h.controller->switchAccount(QStringLiteral("ana@example.com"));
    h.controller->switchAccount(carla);
    EXPECT_EQ(h.stateChanges, 0);
    EXPECT_TRUE(h.storage->persisted.isEmpty());
    // An ignored switch must not leave work queued for the next frame either.
    EXPECT_TRUE(h.screen.pendingFrameCallbacks.empty());
}

TEST(SwitchAccount, ToAnAccountWithoutPasswordOpensItsAccountFormAfterTheFrame)
{
    ControllerHarness h;
    h.restoreAccounts({ana, bruno}, {}, std::nullopt, /*withPasswords=*/false);
    h.controller->switchAccount(bruno);
    // The form is queued rather than opened at once. finishFrame runs the queue, and Ana stays
    // active throughout because the switch did not happen.
    EXPECT_TRUE(h.screen.accountSheets.isEmpty());
    h.screen.finishFrame();
    EXPECT_EQ(h.screen.accountSheets, (QList<std::optional<QString>>{bruno}));
    EXPECT_EQ(h.state().activeAccount, ana);
}

TEST(AddAccount, AddsAndActivatesTheAccountWithItsFirstPage)
{
    ControllerHarness h;
    h.restoreAccounts({ana}, {{accountKey(ana), {fetchedMessage(5)}}});
    h.stateChanges = 0;
    // The blanks are trimmed, but the capitals stay in the account list. Lookups through
    // accountKey(bruno) still succeed, since the key ignores case.
    h.controller->addAccount(loginOf(QStringLiteral(" Bruno@Example.com "), inboxPage(19, 1)));

    const MailboxState &s = h.state();
    EXPECT_EQ(h.stateChanges, 1);
    EXPECT_EQ(s.accounts, (QStringList{ana, QStringLiteral("Bruno@Example.com")}));
    EXPECT_EQ(s.activeAccount, QStringLiteral("Bruno@Example.com"));
    EXPECT_EQ(s.passwords.value(accountKey(bruno)), QStringLiteral("nova"));
    EXPECT_EQ(s.accountSettings.value(accountKey(bruno)).incomingHost, QStringLiteral("imap.example.com"));
    EXPECT_EQ(s.messages.size(), 19);
    EXPECT_EQ(s.accountMessages.value(accountKey(ana)).size(), 1);
    // A page of 19 is one short of a full page of 20, so nothing older is expected on the server.
    EXPECT_FALSE(s.hasMoreMessages);
    EXPECT_EQ(h.storage->persisted.size(), 1);
    h.screen.finishFrame();
    EXPECT_TRUE(h.server->loginCalls.isEmpty());  // 19 messages: no synchronisation
}

TEST(AddAccount, AFullFirstPageStartsASynchronisationAfterTheFrame)
{
    ControllerHarness h;
    h.restoreAccounts({});
    // Messages 40 down to 21 make exactly 20, a full page, which means older ones may exist.
    h.controller->addAccount(loginOf(bruno, inboxPage(40, 21)));
    EXPECT_TRUE(h.state().hasMoreMessages);
    EXPECT_TRUE(h.server->loginCalls.isEmpty());
    // No login may happen before the frame is finished, so the checks on either side of this call
    // fix the order.
    h.screen.finishFrame();
    ASSERT_EQ(h.server->loginCalls.size(), 2);
    EXPECT_EQ(h.server->loginCalls[0].password, QStringLiteral("nova"));
    // The 20 messages just added are sent as known, so the server need not deliver them again. The
    // password is the one from the login result.
    EXPECT_EQ(h.server->loginCalls[0].knownUids.size(), 20);
}

TEST(AddAccount, AddingAgainKeepsTheEntryAndTheLocalDataOfTheAccount)
{
    ControllerHarness h;
    // The harness restores from toRestore, so this must be filled in before restoreAccounts runs.
    // The entry joins the folder and the message number.
    h.storage->toRestore.state.locallyDeletedUids.insert(accountKey(ana), {QStringLiteral("inbox|6")});
    h.restoreAccounts({ana, bruno},
                      {{accountKey(ana), {fetchedMessage(5, QStringLiteral("INBOX"), FolderNames::archive),
                                          sentCopy(QStringLiteral("enviado"))}}},
                      bruno);

    // The login page holds 7 (new), 6 (removed in the app) and 5 (held, archived).
    h.controller->addAccount(loginOf(QStringLiteral("ANA@example.com"),
                                     {fetchedMessage(7), fetchedMessage(6), fetchedMessage(5)}));

    const MailboxState &s = h.state();
    // The entry keeps its first spelling and position, although the login came back in capitals.
    EXPECT_EQ(s.accounts, (QStringList{ana, bruno}));
    EXPECT_EQ(s.activeAccount, ana);
    EXPECT_EQ(s.passwords.value(accountKey(ana)), QStringLiteral("nova"));
    // The new 7 goes in front, 6 stays out because it was deleted locally, and 5 is not
    // duplicated. The 0 is the sent copy, which exists in the app alone and must outlive the
    // merge.
    EXPECT_EQ(uidsOf(s.messages), (QList<qint64>{7, 5, 0}));
    // The page delivers 5 without the move to the archive, so this shows that the held copy wins
    // over the fetched one.
    EXPECT_EQ(s.messages[1]->folder, FolderNames::archive);
    EXPECT_EQ(s.locallyDeletedUids.value(accountKey(ana)), QSet<QString>{"inbox|6"});
}

TEST(AddAccount, IgnoresAnUnsuccessfulLogin)
{
    ControllerHarness h;
    h.restoreAccounts({ana});
    h.controller->addAccount(FakeMailServer::failure(QStringLiteral("Email ou senha incorretos.")));
    EXPECT_EQ(h.state().accounts, QStringList{ana});
    EXPECT_EQ(h.stateChanges, 0);
}

TEST(DeleteAccount, DeletingTheActiveAccountActivatesTheFirstRemainingWithoutSync)
{
    ControllerHarness h;
    // Gives the account a local deletion to lose. Without it, the check that the entry is gone
    // would pass even if nothing had been removed.
    h.storage->toRestore.state.locallyDeletedUids.insert(accountKey(bruno), {QStringLiteral("inbox|1")});
    h.restoreAccounts({ana, bruno, carla}, {{accountKey(ana), {fetchedMessage(9, QStringLiteral("Junk")), fetchedMessage(3)}},
                                            {accountKey(bruno), {fetchedMessage(4)}}},
                      bruno);

    // The dialog and the snack bar repeat the address as passed here, while the password is
    // deleted under the stored spelling.
    const bool removed = runTask(h.controller->deleteAccount(QStringLiteral("BRUNO@example.com")));

    EXPECT_TRUE(removed);
    ASSERT_EQ(h.screen.confirmations.size(), 1);
    const auto &dialog = h.screen.confirmations[0];
    EXPECT_EQ(dialog.title, QStringLiteral("Excluir conta deste aplicativo?"));
    EXPECT_EQ(dialog.text, QStringLiteral("A conta BRUNO@example.com, a senha salva e o cache local serão "
                                          "removidos. Os emails no servidor não serão apagados."));
    EXPECT_EQ(dialog.cancelLabel, QStringLiteral("Cancelar"));
    EXPECT_EQ(dialog.confirmLabel, QStringLiteral("Excluir conta"));

    const MailboxState &s = h.state();
    EXPECT_EQ(s.accounts, (QStringList{ana, carla}));
    // Bruno was active, so the first remaining entry takes over, not the one that followed him.
    EXPECT_EQ(s.activeAccount, ana);
    EXPECT_EQ(uidsOf(s.messages), (QList<qint64>{9, 3}));
    EXPECT_EQ(s.selectedFolder.name, FolderNames::inbox);
    // As with a switch, the inbox is selected and the Junk message 9 is passed over in favour of
    // 3.
    EXPECT_EQ(s.selectedMessage->uid, 3);
    for (const QString &key : {accountKey(bruno)}) {
        EXPECT_FALSE(s.passwords.contains(key));
        EXPECT_FALSE(s.accountMessages.contains(key));
        EXPECT_FALSE(s.locallyDeletedUids.contains(key));
    }
    EXPECT_EQ(h.storage->deletedPasswords, QStringList{bruno});
    ASSERT_FALSE(h.storage->persisted.isEmpty());
    // The saved state matters as much as the one in memory: otherwise the account would return at
    // the next start.
    EXPECT_FALSE(h.storage->persisted.last().accounts.contains(bruno));
    EXPECT_EQ(h.screen.snackTexts(), QStringList{"Conta BRUNO@example.com removida."});
    EXPECT_TRUE(h.server->loginCalls.isEmpty());
}

TEST(DeleteAccount, DeletingTheOnlyAccountLeavesNoActiveAccount)
{
    ControllerHarness h;
    h.restoreAccounts({ana}, {{accountKey(ana), {fetchedMessage(3)}}});
    EXPECT_TRUE(runTask(h.controller->deleteAccount(ana)));
    // With no account left to take over, the active account, list and selection must all be empty,
    // and the saved state must agree.
    EXPECT_FALSE(h.state().activeAccount);
    EXPECT_TRUE(h.state().messages.isEmpty());
    EXPECT_FALSE(h.state().selectedMessage);
    EXPECT_FALSE(h.storage->persisted.last().activeAccount);
}

TEST(DeleteAccount, DeletingAnotherAccountLeavesTheShownListAlone)
{
    ControllerHarness h;
    h.restoreAccounts({ana, bruno}, {{accountKey(ana), {fetchedMessage(3), fetchedMessage(2)}}});
    h.controller->selectFolder(folderNamed(FolderNames::inbox));
    // Opens the second message, so that a deletion which wrongly rebuilt the selection would be
    // noticed: it would fall back to the first one, 3.
    h.controller->openMessage(h.state().messages[1]);
    const MessageRef selected = h.state().selectedMessage;
    EXPECT_TRUE(runTask(h.controller->deleteAccount(bruno)));
    EXPECT_EQ(h.state().activeAccount, ana);
    EXPECT_EQ(h.state().selectedMessage, selected);
    EXPECT_EQ(uidsOf(h.state().messages), (QList<qint64>{3, 2}));
}

TEST(DeleteAccount, AnsweringOtherThanYesOrLosingTheScreenChangesNothing)
{
    // An answer of false is a refusal and nullopt a dialog closed without one. In the last two
    // rows the answer is yes, so something else has to stop the deletion: the vanished screen or
    // an address that isn't configured.
    struct Case {
        const char *name;
        std::optional<bool> answer;
        bool screenGoes;
        QString address;
    };
    const Case cases[] = {
        {"cancelled", false, false, bruno},
        {"dismissed", std::nullopt, false, bruno},
        {"screen gone", true, true, bruno},
        {"no longer configured", true, false, carla},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        h.restoreAccounts({ana, bruno});
        h.screen.confirmationAnswer = c.answer;
        // Hides the screen while the question is pending, so the yes arrives when there is no
        // screen left to act on. Capturing by reference works because runTask finishes before the
        // harness is destroyed.
        if (c.screenGoes) h.screen.duringConfirmation = [&] { h.screen.shown = false; };
        EXPECT_FALSE(runTask(h.controller->deleteAccount(c.address)));
        EXPECT_EQ(h.state().accounts, (QStringList{ana, bruno}));
        EXPECT_EQ(h.stateChanges, 0);
        EXPECT_TRUE(h.storage->deletedPasswords.isEmpty());
        EXPECT_TRUE(h.storage->persisted.isEmpty());
        EXPECT_TRUE(h.screen.snacks.isEmpty());
    }
}

TEST(ChangeSyncPeriod, ChoosingTheSamePeriodStillSavesClosesTheSheetAndSynchronises)
{
    ControllerHarness h;
    h.restoreAccounts({ana});
    runTask(h.controller->changeSyncPeriod(MailSyncPeriod::lastWeek));
    // Looks at the earliest save, so the period has to be stored from the start and not just by a
    // save that follows the synchronisation.
    EXPECT_EQ(h.storage->persisted.first().syncPeriod, MailSyncPeriod::lastWeek);
    EXPECT_EQ(h.screen.closedRoutes, 1);
    ASSERT_EQ(h.server->loginCalls.size(), 2);

    runTask(h.controller->changeSyncPeriod(MailSyncPeriod::all));
    EXPECT_EQ(h.state().syncPeriod, MailSyncPeriod::all);
    ASSERT_EQ(h.server->loginCalls.size(), 4);
    // Index 2 is the first login of the second synchronisation, after the two of the first.
    // Choosing all messages is expressed as no day limit.
    EXPECT_EQ(h.server->loginCalls[2].syncPeriodDays, std::nullopt);
}

TEST(ChangeCacheDirectory, ChecksAChosenDirectoryAndReportsThePlace)
{
    // An expectedDirectory of nullopt stands for the default place. The access and writable flags
    // are separate, so each can refuse a directory while the other would allow it.
    struct Case {
        const char *name;
        std::optional<QString> path;
        bool accessGranted;
        bool writable;
        std::optional<QString> expectedDirectory;
        QString expectedSnack;
        bool persists;
    };
    // Both refusals show this same text, keep the old directory and save nothing.
    const QString refused = QStringLiteral("Não foi possível gravar nessa pasta. Escolha outro local.");
    const Case cases[] = {
        {"default", std::nullopt, false, false, std::nullopt,
         QStringLiteral("Cache salvo no local padrão do aplicativo."), true},
        {"blank is the default", QStringLiteral("   "), false, false, std::nullopt,
         QStringLiteral("Cache salvo no local padrão do aplicativo."), true},
        {"writable, trimmed", QStringLiteral("  /dados/cache "), true, true, QStringLiteral("/dados/cache"),
         QStringLiteral("Cache salvo em /dados/cache."), true},
        {"not writable", QStringLiteral("/somente-leitura"), true, false, QStringLiteral("/antigo"), refused, false},
        {"access refused", QStringLiteral("/negado"), false, true, QStringLiteral("/antigo"), refused, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        // Starting from a directory of its own lets a refused choice, which keeps it, be told
        // apart from a return to the default, which clears it.
        h.storage->toRestore.state.cacheDirectory = QStringLiteral("/antigo");
        h.restoreAccounts({ana});
        h.storage->accessGranted = c.accessGranted;
        h.storage->writable = c.writable;
        runTask(h.controller->changeCacheDirectory(c.path));
        EXPECT_EQ(h.state().cacheDirectory, c.expectedDirectory);
        EXPECT_EQ(h.screen.snackTexts(), QStringList{c.expectedSnack});
        EXPECT_EQ(!h.storage->persisted.isEmpty(), c.persists);
        // The default place needs no check. Its rows set both flags to false and still succeed,
        // which works because the storage is never asked about a directory.
        if (!c.path || c.path->trimmed().isEmpty()) {
            EXPECT_TRUE(h.storage->checkedDirectories.isEmpty());
        }
    }
}
