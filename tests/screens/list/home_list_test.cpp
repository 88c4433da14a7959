// The message list: rows, empty views, swipes, the long-press sheets, load
// more (footer and scrolling), search, and plain-text mail strings.

#include "harness/home_screen_harness.h"

#include <QTcpServer>

namespace {

// UIDs fall from topUid, so inboxOf(3) gives 100, 99 and 98. Sender, subject and preview carry the
// UID, which lets a test find one row by its text. The last argument is true for indexes 0, 3, 6
// and so on. Keep count at or below topUid, or the UIDs reach zero.
QList<MailMessage> inboxOf(int count, qint64 topUid = 100)
{
    QList<MailMessage> messages;
    for (int i = 0; i < count; ++i) {
        const qint64 uid = topUid - i;
        messages.append(screenMessage(uid, QStringLiteral("Pessoa %1").arg(uid), QStringLiteral("Assunto %1").arg(uid),
                                      QStringLiteral("Prévia %1").arg(uid), FolderNames::inbox, i % 3 == 0));
    }
    return messages;
}

// The object name is built from the row key, which holds UID, subject and stored time. The folder
// is not part of it, so a message keeps its name when it is moved. A test that edits the subject
// must do so before asking for the name.
QString rowName(const MailMessage &m) { return QStringLiteral("messageRow_") + MessageListModel::rowKey(m); }

class HomeList : public HomeScreenTest {
protected:
    // The wait needs both of its conditions: "not syncing" is also true before the synchronisation
    // has begun, and a recorded login shows that it did begin. Without this wait a late
    // synchronisation could change the list or the login count in the middle of a test.
    void startWith(QList<MailMessage> messages, QSize size = {1280, 800})
    {
        restoreWith({QStringLiteral("eu@example.com")}, messages);
        start(size);
        // Let the start-up synchronisation (an empty page) finish.
        QTest::qWaitFor([this] { return !home()->syncing() && !server->loginCalls.isEmpty(); }, 3000);
        QTest::qWait(50);
    }
};

// One row of the table below: whether an account is restored, which folder is selected after the
// start, and the exact title, text and button label expected there.
struct EmptyCase {
    bool account;
    QString folder;
    QString title;
    QString text;
    QString button;
};

TEST_F(HomeList, EmptyViewsSayWhatIsMissing)
{
    const QString signIn = QStringLiteral("Entre com sua conta Tavri usando apenas email e senha, ou configure "
                                          "servidores IMAP e SMTP manualmente.");
    // Without an account the text and button are the same sign-in offer in either folder, and only
    // the title differs: the inbox has a title of its own, while favorites uses the "Nada em"
    // form. With an account both folders use that form and offer to synchronise.
    const QList<EmptyCase> cases = {
        {false, FolderNames::inbox, QStringLiteral("Conecte sua conta de email"), signIn,
         QStringLiteral("Adicionar minha conta Tavri")},
        {false, FolderNames::favorites, QStringLiteral("Nada em favoritos"), signIn,
         QStringLiteral("Adicionar minha conta Tavri")},
        {true, FolderNames::trash, QStringLiteral("Nada em lixeira"), QStringLiteral("Nenhum email local nesta pasta."),
         QStringLiteral("Sincronizar")},
        {true, FolderNames::inbox, QStringLiteral("Nada em entrada"), QStringLiteral("Nenhum email local nesta pasta."),
         QStringLiteral("Sincronizar")},
    };
    for (const EmptyCase &c : cases) {
        // The cases share the same assertions, so the title is what tells which one failed.
        SCOPED_TRACE(c.title.toStdString());
        // Restore data and server are replaced for each case, so that accounts and logins of the
        // case before do not carry over.
        storage->toRestore = {};
        server = std::make_shared<FakeMailServer>();
        if (c.account) restoreWith({QStringLiteral("eu@example.com")}, {});
        start();
        // With no account the account sheet opens by itself at the start. It has to be dismissed
        // before the empty view behind it is examined.
        if (!c.account) {
            ASSERT_TRUE(waitOpened(QStringLiteral("accountSheet")));
            key(Qt::Key_Escape);
            ASSERT_TRUE(waitClosed(QStringLiteral("accountSheet")));
        }
        QTest::qWaitFor([this] { return !home()->syncing(); }, 3000);
        home()->selectFolder(c.folder);
        QTest::qWait(50);
        ASSERT_TRUE(waitFor(QStringLiteral("emptyMailbox")));
        EXPECT_EQ(textOf(QStringLiteral("emptyTitle")), c.title);
        EXPECT_EQ(textOf(QStringLiteral("emptyText")), c.text);
        EXPECT_EQ(item(QStringLiteral("emptyActionButton"))->property("label").toString(), c.button);
        if (c.account && c.folder == FolderNames::trash) screenshot(QStringLiteral("empty-trash-1280-light"));
        if (!c.account && c.folder == FolderNames::inbox) screenshot(QStringLiteral("empty-no-account-1280-light"));
        // Run by hand because the next case calls start() again. GoogleTest calls it once more
        // after the body, so it must bear repeated calls.
        TearDown();
    }
}

TEST_F(HomeList, RowsShowSenderSubjectPreviewTimeAndAttachmentMark)
{
    QList<MailMessage> messages = inboxOf(3);
    // Only index 1 gets an attachment; index 2 stays without one as the counter-check at the end.
    messages[1].attachmentNames = {QStringLiteral("contrato.pdf")};
    startWith(messages);
    QQuickItem *row = item(rowName(messages[1]));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->property("sender").toString(), messages[1].sender);
    EXPECT_EQ(row->property("subject").toString(), messages[1].subject);
    EXPECT_EQ(row->property("preview").toString(), messages[1].preview);
    EXPECT_EQ(row->property("timeText").toString(), messages[1].time);  // no receivedAt: the stored text
    EXPECT_TRUE(row->property("hasAttachments").toBool());
    EXPECT_FALSE(item(rowName(messages[2]))->property("hasAttachments").toBool());
}

TEST_F(HomeList, SwipeRightArchivesAndLeftRemovesFromTheApp)
{
    const QList<MailMessage> messages = inboxOf(4);
    startWith(messages);
    // A positive distance swipes right and archives; a negative one swipes left and removes. The
    // inbox goes from 4 rows to 3 and then to 2.
    swipe(item(rowName(messages[1])), 500);
    ASSERT_TRUE(waitGone(rowName(messages[1])));
    EXPECT_EQ(controller()->folderCounts()[4].second, 1);  // Arquivo
    EXPECT_TRUE(storage->persisted.size() >= 1);
    EXPECT_TRUE(home()->messages()->count() == 3);

    swipe(item(rowName(messages[2])), -500);
    ASSERT_TRUE(waitGone(rowName(messages[2])));
    EXPECT_EQ(home()->messages()->count(), 2);
    // The removal leaves a record under the account's address. Index 2 of inboxOf(4) has UID 98,
    // so the entry looked for is "inbox|98".
    EXPECT_TRUE(controller()->state().locallyDeletedUids.value(QStringLiteral("eu@example.com"))
                    .contains(QStringLiteral("inbox|%1").arg(messages[2].uid)));
    EXPECT_EQ(textOf(QStringLiteral("snackBarText")), QStringLiteral("Email removido apenas deste app."));
}

TEST_F(HomeList, SwipeRightInArchiveKeepsTheMessageReachable)
{
    // Both messages are filed in the archive before the start, and the folder is then selected
    // explicitly, because the swipe is to be tried on a row already in its target folder.
    QList<MailMessage> messages = inboxOf(2);
    messages[0].folder = FolderNames::archive;
    messages[1].folder = FolderNames::archive;
    startWith(messages);
    home()->selectFolder(FolderNames::archive);
    QTest::qWait(100);
    swipe(item(rowName(messages[0])), 500);
    // A fixed wait, because the test shows that nothing leaves: there is no event to wait for, and
    // checking at once would miss a late removal.
    QTest::qWait(500);
    // Looked up again instead of keeping the pointer from before the swipe, since the view may
    // have destroyed that row item and made another.
    QQuickItem *row = item(rowName(messages[0]));
    ASSERT_NE(row, nullptr) << "the archived row left the archive";
    EXPECT_EQ(home()->messages()->count(), 2);
    // The row is back in place (not left swiped away) and still opens.
    EXPECT_NEAR(row->property("swipe").value<QObject *>()->property("position").toDouble(), 0.0, 0.01);
    click(row);
    EXPECT_EQ(home()->selectedSubject(), messages[0].subject);
}

TEST_F(HomeList, LongPressSheetArchivesMovesAndRemoves)
{
    const QList<MailMessage> messages = inboxOf(4);
    startWith(messages);

    // The three parts use indexes 0, 1 and 2 in turn, as each part takes its message out of the
    // inbox. Each waits for its sheet to open before clicking, so that the click meets an open
    // sheet.
    longPress(item(rowName(messages[0])));
    ASSERT_TRUE(waitOpened(QStringLiteral("messageActionsSheet")));
    click(QStringLiteral("actionArchive"));
    ASSERT_TRUE(waitClosed(QStringLiteral("messageActionsSheet")));
    EXPECT_TRUE(waitGone(rowName(messages[0])));
    EXPECT_EQ(controller()->folderCounts()[4].second, 1);

    longPress(item(rowName(messages[1])));
    ASSERT_TRUE(waitOpened(QStringLiteral("messageActionsSheet")));
    click(QStringLiteral("actionMove"));
    ASSERT_TRUE(waitOpened(QStringLiteral("moveSheet")));
    // The message's own folder is left out.
    EXPECT_EQ(find(QStringLiteral("moveTo_Entrada")), nullptr);
    // There are seven folders, and leaving out the message's own gives six.
    EXPECT_EQ(findAll(QStringLiteral("moveTo_")).size(), 6);
    click(QStringLiteral("moveTo_Favoritos"));
    ASSERT_TRUE(waitClosed(QStringLiteral("moveSheet")));
    // Index 1 of the folder counts is Favoritos, as index 4 is Arquivo.
    EXPECT_EQ(controller()->folderCounts()[1].second, 1);

    longPress(item(rowName(messages[2])));
    ASSERT_TRUE(waitOpened(QStringLiteral("messageActionsSheet")));
    click(QStringLiteral("actionRemove"));
    ASSERT_TRUE(waitClosed(QStringLiteral("messageActionsSheet")));
    EXPECT_TRUE(waitGone(rowName(messages[2])));
    // Four messages less one archived, one moved and one removed leave one.
    EXPECT_EQ(home()->messages()->count(), 1);
}

TEST_F(HomeList, MoveSheetOfAnArchivedMessageListsTheSixOthers)
{
    QList<MailMessage> messages = inboxOf(1);
    messages[0].folder = FolderNames::archive;
    startWith(messages);
    home()->selectFolder(FolderNames::archive);
    QTest::qWait(50);
    longPress(item(rowName(messages[0])));
    ASSERT_TRUE(waitOpened(QStringLiteral("messageActionsSheet")));
    click(QStringLiteral("actionMove"));
    ASSERT_TRUE(waitOpened(QStringLiteral("moveSheet")));
    EXPECT_EQ(findAll(QStringLiteral("moveTo_")).size(), 6);
    // The count alone would not tell which folder was left out, so the missing one is checked by
    // name.
    EXPECT_EQ(find(QStringLiteral("moveTo_Arquivo")), nullptr);
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitClosed(QStringLiteral("moveSheet")));
    EXPECT_EQ(controller()->folderCounts()[4].second, 1);  // closing without a choice does nothing
}

// Switching to a second account sets has-more without synchronising: the
// footer and the scroll trigger can then be seen at rest.
class HomeLoadMore : public HomeList {
protected:
    // The first account gets UIDs 900 and 899, far from the 100 and below that inboxOf gives the
    // second, so the mail of the two cannot be confused. The second account's mail is added after
    // restoreWith() has set up the data and before start() restores it.
    void startOnSecondAccount(QList<MailMessage> secondsMail, QSize size = {1280, 800})
    {
        restoreWith({QStringLiteral("eu@example.com"), QStringLiteral("outra@example.com")}, inboxOf(2, 900));
        storage->toRestore.state.accountMessages.insert(QStringLiteral("outra@example.com"), secondsMail);
        start(size);
        QTest::qWaitFor([this] { return !home()->syncing() && !server->loginCalls.isEmpty(); }, 3000);
        // The value is the prefix "__account__:" followed by the address, the same form that
        // AccountListModel returns for ValueRole.
        home()->chooseAccountMenuValue(QStringLiteral("__account__:outra@example.com"));
        QTest::qWait(100);
        // The state the tests depend on: more mail to load and no synchronisation running.
        // Otherwise a missing footer or an unchanged login count would prove nothing.
        ASSERT_TRUE(home()->hasMore());
        ASSERT_FALSE(home()->syncing());
    }
    // Places the list so that remainingBelow pixels of content lie under its lower edge. It sets
    // the position directly, without a drag, so the distance is exact.
    void scrollTo(double remainingBelow)
    {
        QQuickItem *list = item(QStringLiteral("messageList"));
        ASSERT_NE(list, nullptr);
        const double contentHeight = list->property("contentHeight").toDouble();
        const double originY = list->property("originY").toDouble();
        // With origin 0, content 4000 high, a list 700 high and 200 wanted below, contentY becomes
        // 3100 and the lower edge sits at 3800. The origin is added because a Qt Quick ListView
        // may start its content at a position other than 0.
        list->setProperty("contentY", originY + contentHeight - list->height() - remainingBelow);
        QTest::qWait(30);
    }
};

TEST_F(HomeLoadMore, FooterOffersLoadMoreOnlyInEntradaAndShowsASpinnerWhileSyncing)
{
    // One spam message keeps that folder from being empty, so the footer is missing there because
    // of the folder and not because the empty view replaced the list.
    QList<MailMessage> mail = inboxOf(5);
    mail.append(screenMessage(1, QStringLiteral("Spam"), QStringLiteral("Oferta"), QStringLiteral("x"), FolderNames::spam));
    startOnSecondAccount(mail);
    ASSERT_TRUE(waitFor(QStringLiteral("loadMoreButton")));
    screenshot(QStringLiteral("load-more-footer-1280-light"));
    home()->selectFolder(FolderNames::spam);
    QTest::qWait(50);
    EXPECT_EQ(find(QStringLiteral("loadMoreButton")), nullptr);
    EXPECT_EQ(find(QStringLiteral("loadMoreFooter")), nullptr);
    home()->selectFolder(FolderNames::inbox);
    QTest::qWait(50);

    bool spinnerDuringSync = false;
    // The spinner exists only while a synchronisation runs, so it is looked for from inside the
    // login and the result is kept for later. The short wait lets the footer change first. The
    // hook must be queued before the click that starts the load.
    server->duringLogin.push_back([&] {
        QTest::qWait(50);
        spinnerDuringSync = find(QStringLiteral("loadMoreSpinner")) != nullptr
            && find(QStringLiteral("loadMoreButton")) == nullptr;
    });
    const int before = int(server->loginCalls.size());
    click(QStringLiteral("loadMoreButton"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return int(server->loginCalls.size()) > before; }, 2000));
    EXPECT_TRUE(spinnerDuringSync);
}

TEST_F(HomeLoadMore, ScrollingWithin240LoadsOnceAndNeverWhileSyncing)
{
    // Sixty rows make the content much taller than the window, leaving room to stop 600 pixels
    // from the end.
    startOnSecondAccount(inboxOf(60));
    const int before = int(server->loginCalls.size());
    scrollTo(600);  // far from the end
    EXPECT_EQ(int(server->loginCalls.size()), before);

    int scrollsDuringSync = 0;
    // Both positions inside the hook, 100 and 50, are within the 240 limit, so only the running
    // synchronisation can hold back another load.
    server->duringLogin.push_back([&] {
        // While the load runs, more scrolling near the end starts nothing.
        scrollTo(100);
        scrollTo(50);
        ++scrollsDuringSync;
    });
    scrollTo(200);  // within 240 of the end
    EXPECT_TRUE(QTest::qWaitFor([&] { return !home()->syncing(); }, 3000));
    // The hook was queued once and ran once, although the synchronisation logs in twice.
    EXPECT_EQ(scrollsDuringSync, 1);
    // One synchronisation: its inbox pass and its spam pass.
    EXPECT_EQ(int(server->loginCalls.size()), before + 2);
}

// The query is typed at once, while the page is still sliding in: the field
// must hold the keyboard from the moment the page is pushed.
TEST_F(HomeList, SearchFiltersClearsAndGoesBackWithoutOpening)
{
    // Only index 2 gets a different subject, so the query matches one message of four. It is
    // edited before the start, since the rows are built from it.
    QList<MailMessage> messages = inboxOf(4);
    messages[2].subject = QStringLiteral("Relatório mensal");
    startWith(messages, {600, 800});
    click(QStringLiteral("appBarSearchButton"));
    ASSERT_TRUE(waitFor(QStringLiteral("searchPage")));
    EXPECT_EQ(item(QStringLiteral("searchField"))->property("placeholderText").toString(),
              QStringLiteral("Buscar em Entrada"));
    // The clear button is there only while the field holds text, and an empty query lists the
    // whole folder.
    EXPECT_EQ(find(QStringLiteral("searchClearButton")), nullptr);
    EXPECT_EQ(findAll(QStringLiteral("searchResult_")).size(), 4);
    // Upper case against "Relatório" shows that matching ignores case, for the accented letter
    // too.
    typeText(QStringLiteral("RELATÓRIO"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return findAll(QStringLiteral("searchResult_")).size() == 1; }, 2000));
    screenshot(QStringLiteral("search-600-light"));
    click(QStringLiteral("searchClearButton"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return findAll(QStringLiteral("searchResult_")).size() == 4; }, 2000));
    EXPECT_EQ(find(QStringLiteral("searchClearButton")), nullptr);

    // Typed straight after the clear button was clicked, with no click into the field: clearing
    // must leave the keyboard there.
    typeText(QStringLiteral("nada disso"));
    EXPECT_TRUE(waitFor(QStringLiteral("searchNoMatch")));

    // Leaving the search must open nothing: no message page appears, and the first message stays
    // the selected one as before.
    click(QStringLiteral("searchBackButton"));
    EXPECT_TRUE(waitGone(QStringLiteral("searchPage")));
    EXPECT_EQ(find(QStringLiteral("messagePage")), nullptr);
    EXPECT_EQ(home()->selectedSubject(), messages[0].subject);  // unchanged
}

TEST_F(HomeList, ChoosingASearchResultOpensIt)
{
    QList<MailMessage> messages = inboxOf(4);
    startWith(messages, {1280, 800});
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitFor(QStringLiteral("searchPage")));
    // Index 3 has the subject "Assunto 97", which no other message contains, so a single result
    // remains.
    typeText(messages[3].subject);
    ASSERT_TRUE(QTest::qWaitFor([&] { return findAll(QStringLiteral("searchResult_")).size() == 1; }, 2000));
    // The page takes clicks once it has slid in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item(QStringLiteral("homeStack"))->property("busy").toBool(); }, 2000));
    click(findAll(QStringLiteral("searchResult_")).first());
    EXPECT_TRUE(waitGone(QStringLiteral("searchPage")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return home()->selectedSubject() == messages[3].subject; }, 2000));
}

TEST_F(HomeList, MailStringsAreShownLiterallyAndFetchNothing)
{
    // A local listener on a port picked by the system stands in for a remote image host. Were one
    // of the strings rendered as rich text, its image tag would cause a connection here, and the
    // counter would show it.
    QTcpServer trap;
    ASSERT_TRUE(trap.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&trap, &QTcpServer::newConnection, [&] {
        ++connections;
        while (trap.hasPendingConnections()) trap.nextPendingConnection()->close();
    });
    const QString image = QStringLiteral("<img src=\"http://127.0.0.1:%1/x.png\">").arg(trap.serverPort());
    MailMessage hostile = screenMessage(5, image, QStringLiteral("<b>Oi</b>") + image, image + QStringLiteral(" fim"));
    startWith({hostile});
    // Images load asynchronously, so a fetch needs time to arrive before a count of zero means
    // anything.
    QTest::qWait(800);
    EXPECT_EQ(connections, 0) << "a mail string fetched remote content";

    for (const QString &name : {QStringLiteral("rowSender"), QStringLiteral("rowSubject"), QStringLiteral("rowPreview"),
                                QStringLiteral("readerSubject")}) {
        QObject *label = find(name);
        ASSERT_NE(label, nullptr) << name.toStdString();
        // A Qt Quick Text left at its default format turns to rich text when the string looks like
        // markup, so each label has to be set to plain text.
        EXPECT_EQ(label->property("textFormat").toInt(), int(Qt::PlainText)) << name.toStdString();
    }
    EXPECT_EQ(textOf(QStringLiteral("rowSubject")), hostile.subject);
    screenshot(QStringLiteral("plain-text-mail"));

    // The search page shows them literally too.
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitFor(QStringLiteral("searchPage")));
    // The search page builds rows of its own from the same strings, and they get the same time to
    // try a fetch.
    QTest::qWait(500);
    EXPECT_EQ(connections, 0);
}

} // namespace
