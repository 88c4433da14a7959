// The controller over the real saved-state store (preferences file and cache
// file in a temporary directory) and an in-memory credential store: what one
// controller saves, the next one restores.

#include "controller/saved_state_mailbox_storage.h"
#include "controller_fakes.h"
#include "storage/cache_file.h"
#include "support/fake_credential_store.h"
#include "support/run_task.h"

#include <QCoro/QCoroTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The account list and the password text keep these capitals, while stored entries are looked up
// through accountKey().
const QString ana = QStringLiteral("Ana@Example.com");
const QString bruno = QStringLiteral("bruno@example.com");

// Stands for one run of the program. Unlike ControllerHarness it uses the real store, and the
// preferences path and credentials come from outside, so successive instances share what was
// saved.
struct StoredController {
    FakeHomeScreen screen;
    std::shared_ptr<FakeMailServer> server = std::make_shared<FakeMailServer>();
    std::unique_ptr<MailboxController> controller;

    StoredController(const QString &preferencesPath, std::shared_ptr<FakeCredentialStore> credentials)
    {
        SavedStateStoreOptions options;
        options.preferencesPath = preferencesPath;
        // The store and the storage built on it below receive the same credential object, so both
        // see the same passwords.
        auto savedState = std::make_shared<SavedStateStore>(options, credentials);
        MailboxControllerServices services;
        services.screen = &screen;
        services.imapClient = server;
        services.mailSender = std::make_shared<FakeMailSender>();
        services.storage = std::make_shared<SavedStateMailboxStorage>(savedState, credentials);
        services.pause = [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
        controller = std::make_unique<MailboxController>(std::move(services));
    }

    void restore()
    {
        controller->initState();
        // The real store may need the event loop to finish, and each 10 ms wait runs it. The loop
        // gives up after 200 rounds, about two seconds.
        for (int i = 0; i < 200 && !controller->state().restored; ++i)
            QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(10)));
        // A fatal assertion leaves only the function it stands in, so a failure here ends
        // restore() and not the test that called it.
        ASSERT_TRUE(controller->state().restored);
    }
};

// Adds the address and password that successfulPage() leaves unset, as addAccount() needs them to
// know whom it is adding.
TavriLoginResult loginOf(const QString &email, QList<MailMessage> messages)
{
    TavriLoginResult result = FakeMailServer::successfulPage(std::move(messages));
    result.email = email;
    result.password = QStringLiteral("senha de ") + email;
    return result;
}

} // namespace

// Three controllers follow one another on the same files: the first changes and saves, the second
// checks and deletes an account, the third checks that the deletion lasted.
TEST(ControllerOnSavedState, WhatOneControllerSavesTheNextRestores)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString preferences = directory.filePath(QStringLiteral("prefs.json"));
    const QString cacheDirectory = directory.filePath(QStringLiteral("cache"));
    ASSERT_TRUE(QDir().mkpath(cacheDirectory));
    auto credentials = std::make_shared<FakeCredentialStore>();

    {
        StoredController first(preferences, credentials);
        first.restore();
        // Bruno is added first and Ana second; the checks below expect this order in the list and
        // Ana, the later one, as the active account.
        first.controller->addAccount(loginOf(bruno, {fetchedMessage(4)}));
        first.controller->addAccount(loginOf(ana, {fetchedMessage(3), fetchedMessage(2), fetchedMessage(1)}));
        // A copy of the list, so index 1 still means UID 2 after the move on the next line has
        // changed the state.
        const MessageList messages = first.controller->state().messages;
        first.controller->moveMessage(messages[0], FolderNames::favorites);
        first.controller->deleteMessageLocally(messages[1]);
        // Must stay the last change in this block: waiting for its save also waits for the
        // earlier, unawaited ones, so all of them are stored before the controller goes.
        runTask(first.controller->changeCacheDirectory(cacheDirectory));
        EXPECT_EQ(first.screen.snackTexts().last(), QStringLiteral("Cache salvo em ") + cacheDirectory + ".");
    }
    EXPECT_TRUE(QFile::exists(accountMessageCacheFile(cacheDirectory)));
    EXPECT_EQ(credentials->entries.value(accountKey(ana)), QStringLiteral("senha de ") + ana);

    StoredController second(preferences, credentials);
    second.restore();
    const MailboxState &s = second.controller->state();
    EXPECT_EQ(s.accounts, (QStringList{bruno, ana}));
    EXPECT_EQ(s.activeAccount, ana);
    EXPECT_EQ(s.cacheDirectory, cacheDirectory);
    // Ana started with 3, 2 and 1; UID 2 was deleted locally, and 3 was moved but stays in the
    // list.
    EXPECT_EQ(uidsOf(s.messages), (QList<qint64>{3, 1}));
    EXPECT_EQ(s.messages[0]->folder, FolderNames::favorites);
    // The mark joins the lower-case mailbox name and the UID, so message 2 of INBOX becomes
    // "inbox|2".
    EXPECT_EQ(s.locallyDeletedUids.value(accountKey(ana)), QSet<QString>{"inbox|2"});
    EXPECT_EQ(uidsOf(s.accountMessages.value(accountKey(bruno))), QList<qint64>{4});
    EXPECT_EQ(second.controller->activePassword(), QStringLiteral("senha de ") + ana);

    // Deleting the active account removes its password and its saved data,
    // also while the save started by the restore is still running.
    EXPECT_TRUE(runTask(second.controller->deleteAccount(ana)));
    EXPECT_FALSE(credentials->entries.contains(accountKey(ana)));
    StoredController third(preferences, credentials);
    third.restore();
    EXPECT_EQ(third.controller->state().accounts, QStringList{bruno});
    // With Ana gone, the remaining account becomes active and its stored messages become the
    // current list.
    EXPECT_EQ(third.controller->state().activeAccount, bruno);
    EXPECT_EQ(uidsOf(third.controller->state().messages), QList<qint64>{4});
    EXPECT_FALSE(third.controller->state().locallyDeletedUids.contains(accountKey(ana)));

    // Let the save started by the restore finish before the directory goes:
    // an awaited save completes after every earlier one.
    runTask(third.controller->changeCacheDirectory(cacheDirectory));
}

TEST(ControllerOnSavedState, TheNewMailCheckChoiceSurvivesARestart)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString preferences = directory.filePath(QStringLiteral("prefs.json"));
    auto credentials = std::make_shared<FakeCredentialStore>();
    {
        StoredController first(preferences, credentials);
        first.restore();
        EXPECT_EQ(first.controller->newMailCheck(), NewMailCheck::every5Minutes);  // the default
        // Awaited, so the choice is stored before the block ends and the controller is destroyed.
        runTask(first.controller->changeNewMailCheck(NewMailCheck::every30Minutes));
    }
    {
        StoredController second(preferences, credentials);
        second.restore();
        EXPECT_EQ(second.controller->newMailCheck(), NewMailCheck::every30Minutes);
        // A second change shows that a value already in the file is replaced, not just a missing
        // one added.
        runTask(second.controller->changeNewMailCheck(NewMailCheck::manualOnly));
    }
    StoredController third(preferences, credentials);
    third.restore();
    EXPECT_EQ(third.controller->newMailCheck(), NewMailCheck::manualOnly);
    // Pins the key's name in the file. The restores above would still pass if reading and writing
    // both moved to another name, but choices saved earlier would be lost.
    QFile file(preferences);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"tavri.newMailCheck\""));
}
