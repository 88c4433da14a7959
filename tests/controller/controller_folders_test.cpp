// Local folders and message actions: selection rules, moving, archiving,
// removing with markers, opening by window width, and search.

#include "controller_fakes.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {

// Drives folder selection, moving, archiving, local removal, opening and search on one small list,
// and checks the selection, the list order and what was saved or shown. FolderHarness restores
// that list, and byUid() returns the record the controller holds at that moment. Comparing two
// such references therefore tells an untouched record from a replaced one. A reference taken
// before a move still reads as it did, but a test has to call byUid() again to see the new state.
const QString ana = QStringLiteral("ana@example.com");

// Finds the folder object that selectFolder() takes; an unknown name gives a default-constructed
// folder.
MailFolder folderNamed(const QString &name)
{
    for (const MailFolder &folder : MailFolder::all())
        if (folder.name == name) return folder;
    return {};
}

// Inbox 30, 20, 10 and an archived 25, newest first.
QList<MailMessage> mixedFolders()
{
    // The archived 25 sits between two inbox messages, so a result that ignored the folder would
    // show it as the second inbox entry.
    return {fetchedMessage(30), fetchedMessage(25, QStringLiteral("INBOX"), FolderNames::archive),
            fetchedMessage(20), fetchedMessage(10)};
}

struct FolderHarness : ControllerHarness {
    // The plain address can serve as the map key because it already has the form accountKey()
    // returns.
    FolderHarness() { restoreAccounts({ana}, {{ana, mixedFolders()}}); }
    MessageRef byUid(qint64 uid) const
    {
        for (const MessageRef &m : state().messages)
            if (m->uid == uid) return m;
        return nullptr;
    }
};

} // namespace

TEST(SelectionRules, FollowTheTableForEveryAction)
{
    struct Case {
        const char *name;
        QString shownFolder;
        std::function<void(FolderHarness &)> action;
        QString expectedFolderOfSelection;  // "" when nothing is selected
        qint64 expectedUid;
    };
    // The rows turn on what counts as first. After 20 is archived the inbox holds 30 and 10, and
    // 30 is chosen although 10 came next. After 30 is removed the choice is 20, because 25 lies in
    // the archive.
    const Case cases[] = {
        {"select folder Arquivo", FolderNames::inbox,
         [](FolderHarness &h) { h.controller->selectFolder(folderNamed(FolderNames::archive)); },
         FolderNames::archive, 25},
        {"select empty folder", FolderNames::inbox,
         [](FolderHarness &h) { h.controller->selectFolder(folderNamed(FolderNames::trash)); }, "", 0},
        {"open message", FolderNames::inbox,
         [](FolderHarness &h) { h.controller->openMessage(h.byUid(20)); }, FolderNames::inbox, 20},
        {"move into the shown folder selects the moved copy", FolderNames::archive,
         [](FolderHarness &h) { h.controller->moveMessage(h.byUid(20), FolderNames::archive); },
         FolderNames::archive, 20},
        {"move elsewhere selects the first of the shown folder", FolderNames::inbox,
         [](FolderHarness &h) { h.controller->moveMessage(h.byUid(10), FolderNames::trash); },
         FolderNames::inbox, 30},
        {"archive the selected one selects the first remaining, not the next", FolderNames::inbox,
         [](FolderHarness &h) { h.controller->archiveMessage(h.byUid(20)); }, FolderNames::inbox, 30},
        {"remove selects the first of the shown folder", FolderNames::inbox,
         [](FolderHarness &h) { h.controller->deleteMessageLocally(h.byUid(30)); }, FolderNames::inbox, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FolderHarness h;
        h.controller->selectFolder(folderNamed(c.shownFolder));
        // Message 20 is selected before the action, even when the archive is the shown folder, so
        // a row reveals whether the action changes the selection. Moving 10 to the trash, for
        // example, does not keep 20 but jumps to 30.
        h.controller->openMessage(h.byUid(20));
        // Discards signals from the setup calls, so the check below demands exactly one for the
        // whole action.
        h.stateChanges = 0;
        c.action(h);
        EXPECT_EQ(h.stateChanges, 1);
        if (c.expectedFolderOfSelection.isEmpty()) {
            EXPECT_FALSE(h.state().selectedMessage);
        } else {
            ASSERT_TRUE(h.state().selectedMessage);
            EXPECT_EQ(h.state().selectedMessage->uid, c.expectedUid);
            EXPECT_EQ(h.state().selectedMessage->folder, c.expectedFolderOfSelection);
        }
    }
}

TEST(MoveMessage, ReplacesTheRecordInPlaceWithACopyAndPersists)
{
    FolderHarness h;
    const MessageRef original = h.byUid(20);
    h.controller->moveMessage(original, FolderNames::favorites);
    EXPECT_EQ(uidsOf(h.state().messages), (QList<qint64>{30, 25, 20, 10}));
    const MessageRef moved = h.byUid(20);
    EXPECT_NE(moved, original);
    EXPECT_EQ(moved->folder, FolderNames::favorites);
    EXPECT_EQ(original->folder, FolderNames::inbox);  // records never change
    EXPECT_EQ(moved->subject, original->subject);
    EXPECT_EQ(h.storage->persisted.size(), 1);
    // Index 2 is message 20 in the unchanged order 30, 25, 20, 10.
    EXPECT_EQ(h.storage->persisted[0].messages[2].folder, FolderNames::favorites);
}

TEST(MoveMessage, FindsAReplacedRecordByServerKeyAndLeavesAnUnknownOneAlone)
{
    FolderHarness h;
    // A copy of 20 that is not the held record (as a page pushed before a
    // synchronisation replaced the record would hold).
    const MessageRef stale = makeMessageRef(fetchedMessage(20, QStringLiteral("inbox")));
    // The stale copy writes its mailbox in lower case while the held record has INBOX, so neither
    // identity nor plain text comparison would find it.
    h.controller->moveMessage(stale, FolderNames::archive);
    EXPECT_EQ(h.byUid(20)->folder, FolderNames::archive);

    const MessageRef unknownSent = makeMessageRef(sentCopy(QStringLiteral("fora da lista")));
    h.stateChanges = 0;
    // Holds the record references, so the comparison after the call also notices a record replaced
    // by an equal copy.
    const MessageList before = h.state().messages;
    h.controller->archiveMessage(unknownSent);
    EXPECT_EQ(h.state().messages, before);
    EXPECT_EQ(h.stateChanges, 0);
    // One save belongs to the move above and one to this archive call.
    EXPECT_EQ(h.storage->persisted.size(), 2);  // persisted all the same
    EXPECT_EQ(h.screen.snackTexts().last(), QStringLiteral("Email arquivado neste aplicativo."));
}

TEST(DeleteMessageLocally, WritesAServerKeyMarkerOnlyForServerMessages)
{
    FolderHarness h;
    // The spaces around the mailbox name must not reach the marker, which is expected as inbox|42.
    const MessageRef fetched = makeMessageRef(fetchedMessage(42, QStringLiteral(" INBOX ")));
    const MessageRef spam = makeMessageRef(fetchedMessage(7, QStringLiteral("Junk")));
    const MessageRef sent = makeMessageRef(sentCopy(QStringLiteral("oi")));
    // Starts from an empty list, so that the messages of FolderHarness do not remain for the final
    // check.
    h.restoreAccounts({ana}, {{ana, {}}});
    // Put the three records in the list through a synchronisation page.
    h.server->loginAnswers.push_back(FakeMailServer::successfulPage({*fetched}));
    runTask(h.controller->syncInbox());
    // The page was passed by value, so the controller's record is a different object from the one
    // built above.
    const MessageRef held42 = h.state().messages.first();

    h.controller->deleteMessageLocally(held42);
    // The page did not contain this message or the next. A marker is still expected for the Junk
    // message, which has a server UID, but none for the sent copy with UID 0.
    h.controller->deleteMessageLocally(spam);
    h.controller->deleteMessageLocally(sent);

    EXPECT_TRUE(h.state().messages.isEmpty());
    EXPECT_EQ(h.state().locallyDeletedUids.value(ana), (QSet<QString>{"inbox|42", "junk|7"}));
    EXPECT_EQ(h.screen.snackTexts().last(), QStringLiteral("Email removido apenas deste app."));
    EXPECT_EQ(h.storage->persisted.last().locallyDeletedUids.value(ana), (QSet<QString>{"inbox|42", "junk|7"}));
}

TEST(DeleteMessageLocally, WithoutAnActiveAccountWritesNoMarker)
{
    // The base harness restores no account, so there is no account key to file a marker under.
    ControllerHarness h;
    h.controller->deleteMessageLocally(makeMessageRef(fetchedMessage(3)));
    EXPECT_TRUE(h.state().locallyDeletedUids.isEmpty());
}

TEST(OpenMessage, PushesTheMessagePageOnlyBelowTheReaderPaneWidth)
{
    const struct {
        double width;
        bool pushes;
    } cases[] = {{679, true}, {679.5, true}, {680, false}, {1280, false}};
    for (const auto &c : cases) {
        FolderHarness h;
        h.screen.width = c.width;
        const MessageRef message = h.byUid(10);
        h.controller->openMessage(message);
        EXPECT_EQ(h.state().selectedMessage, message);
        EXPECT_EQ(h.screen.pushedPages, c.pushes ? MessageList{message} : MessageList{}) << c.width;
    }
}

TEST(ShowSearch, OpensTheChosenMessageOfTheShownFolder)
{
    FolderHarness h;
    h.screen.searchAnswer = h.byUid(10);
    runTask(h.controller->showSearch());
    ASSERT_EQ(h.screen.searches.size(), 1);
    // The archived 25 is absent because the search receives the shown folder, here the inbox, and
    // not the full list.
    EXPECT_EQ(uidsOf(h.screen.searches[0]), (QList<qint64>{30, 20, 10}));
    EXPECT_EQ(h.state().selectedMessage, h.byUid(10));
}

TEST(ShowSearch, ChangesNothingWhenClosedWithoutChoiceOrWhenTheScreenIsGone)
{
    FolderHarness h;
    h.controller->openMessage(h.byUid(20));
    // searchAnswer is still null here, so the search ends without a choice.
    runTask(h.controller->showSearch());
    EXPECT_EQ(h.state().selectedMessage, h.byUid(20));

    h.screen.searchAnswer = h.byUid(10);
    // The screen goes away while the search is open, so even the choice of 10 must be dropped.
    h.screen.duringSearch = [&] { h.screen.shown = false; };
    h.stateChanges = 0;
    runTask(h.controller->showSearch());
    EXPECT_EQ(h.state().selectedMessage, h.byUid(20));
    EXPECT_EQ(h.stateChanges, 0);
}
