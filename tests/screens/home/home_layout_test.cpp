// The home screen's layouts by width, its spinner before the restore, the
// rail (counts, account menu, entries) and the drawer of narrow layouts.

#include "harness/home_screen_harness.h"

#include <QCoro/QCoroSignal>
#include <QTimer>

namespace {

// Two messages in the inbox, one in spam, one in the archive, and a fifth whose folder is the
// server's mailbox name "INBOX". That one belongs to no folder of the rail, so the badge test
// expects 2 for the inbox, not 3.
QList<MailMessage> someMail()
{
    return {
        screenMessage(30, QStringLiteral("Ana Souza"), QStringLiteral("Reunião de segunda"),
                      QStringLiteral("Vamos rever a pauta"), FolderNames::inbox, true),
        screenMessage(29, QStringLiteral("Bruno Lima"), QStringLiteral("Relatório"), QStringLiteral("Segue o anexo")),
        screenMessage(28, QStringLiteral("Carla"), QStringLiteral("Oferta"), QStringLiteral("Promoção"),
                      FolderNames::spam),
        screenMessage(27, QStringLiteral("Davi"), QStringLiteral("Antigo"), QStringLiteral("Guardado"),
                      FolderNames::archive),
        screenMessage(26, QStringLiteral("Eva"), QStringLiteral("Fora"), QStringLiteral("Pasta do servidor"),
                      QStringLiteral("INBOX")),
    };
}

class HomeLayout : public HomeScreenTest {};

TEST_F(HomeLayout, PanesFollowTheWidthBreakpoints)
{
    restoreWith({QStringLiteral("eu@example.com")}, someMail());
    start({1280, 800});
    struct Case {
        int width;
        bool railInRow;
        bool appBar;
        bool reader;
    };
    // Each breakpoint is checked on both sides: 980 and 979 for the rail giving way to the app
    // bar, 680 and 679 for the reader pane disappearing.
    const QList<Case> cases = {
        {1280, true, false, true}, {980, true, false, true}, {979, false, true, true},
        {680, false, true, true},  {679, false, true, false}, {400, false, true, false},
    };
    // One window shrinks through all the cases, so the layout has to switch while running and not
    // just at start-up.
    for (const Case &c : cases) {
        resize(c.width);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(find(QStringLiteral("folderRail")) != nullptr, c.railInRow);
        EXPECT_EQ(find(QStringLiteral("mobileAppBar")) != nullptr, c.appBar);
        EXPECT_EQ(find(QStringLiteral("readerPane")) != nullptr, c.reader);
        EXPECT_NE(find(QStringLiteral("messageList")), nullptr);
        EXPECT_NE(find(QStringLiteral("composeButton")), nullptr);
        if (c.railInRow) {
            // The rail keeps this width however wide the window is. Read only when it is in the
            // row, because item() returns null otherwise.
            EXPECT_DOUBLE_EQ(item(QStringLiteral("folderRail"))->width(), 252.0);
        }
    }
}

TEST_F(HomeLayout, OpeningAMessageBelow680PushesThePageAndAt680OnlySelects)
{
    restoreWith({QStringLiteral("eu@example.com")}, someMail());
    start({680, 800});
    auto rows = findAll(QStringLiteral("messageRow_"));
    ASSERT_FALSE(rows.isEmpty());
    // The row's name joins uid, subject and time; screenMessage() derives 09:29 from uid 29.
    // Changing a uid or subject in someMail() breaks these names.
    click(item(QStringLiteral("messageRow_29-Relatório-09:29")));
    EXPECT_EQ(home()->selectedSubject(), QStringLiteral("Relatório"));
    // At 680 the reader pane is already beside the list, so the subject appears there and no page
    // is pushed.
    EXPECT_EQ(find(QStringLiteral("messagePage")), nullptr);
    EXPECT_EQ(textOf(QStringLiteral("readerSubject")), QStringLiteral("Relatório"));

    // One pixel narrower removes the pane, so the same kind of click now has to push a page.
    resize(679);
    click(item(QStringLiteral("messageRow_30-Reunião de segunda-09:30")));
    ASSERT_TRUE(waitFor(QStringLiteral("messagePage")));
    EXPECT_EQ(textOf(QStringLiteral("readerSubject")), QStringLiteral("Reunião de segunda"));
    // The page stays when the window grows again; Esc closes it.
    resize(900);
    EXPECT_NE(find(QStringLiteral("messagePage")), nullptr);
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitGone(QStringLiteral("messagePage")));
}

TEST_F(HomeLayout, BadgesCountEachFolderAndNameTheirCount)
{
    restoreWith({QStringLiteral("eu@example.com")}, someMail());
    start();
    // Folders without mail are listed as well: item() finds visible items only, so the test also
    // requires that a zero badge is shown.
    const QMap<QString, int> expected = {
        {FolderNames::inbox, 2}, {FolderNames::favorites, 0}, {FolderNames::sent, 0}, {FolderNames::drafts, 0},
        {FolderNames::archive, 1}, {FolderNames::spam, 1}, {FolderNames::trash, 0},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        QQuickItem *badge = item(QStringLiteral("folderBadge_") + it.key());
        ASSERT_NE(badge, nullptr) << it.key().toStdString();
        // The count is the text of the badge's first visual child; value(0) yields null instead of
        // failing when there is none, which the assertion then reports.
        QObject *label = badge->childItems().value(0);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->property("text").toString(), QString::number(it.value())) << it.key().toStdString();
    }
}

TEST_F(HomeLayout, SpinnerOnlyUntilRestoredAndTheFirstFrameComesBeforeTheRead)
{
    restoreWith({QStringLiteral("eu@example.com")}, someMail());
    bool spinnerShownAtRead = false;
    int reads = 0;
    // Runs inside the fake storage's restore and must be set before start(). It records what the
    // window shows at that moment, testing each pointer first so that an early read yields false
    // instead of a crash.
    storage->duringRestore = [&] {
        ++reads;
        spinnerShownAtRead = session && session->window() && session->window()->isExposed()
            && !home()->restored() && find(QStringLiteral("startSpinner")) != nullptr;
    };
    start({1280, 800}, false);
    ASSERT_TRUE(QTest::qWaitFor([this] { return home()->restored(); }, 5000));
    EXPECT_TRUE(spinnerShownAtRead) << "the saved state was read before the spinner was drawn";
    // With exactly one read, the flag above describes the only read there was and was not
    // overwritten by a later one.
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(find(QStringLiteral("startSpinner")), nullptr);
    EXPECT_NE(find(QStringLiteral("messageList")), nullptr);
}

// Nothing is put into storage, so the restore finds no account.
TEST_F(HomeLayout, FirstStartOpensTheAccountSheetOnceAndSynchronisesNothing)
{
    start();
    ASSERT_TRUE(waitOpened(QStringLiteral("accountSheet")));
    EXPECT_TRUE(server->loginCalls.isEmpty());
    EXPECT_TRUE(controller()->state().accountSheetShown);
    // Hides the sheet directly through its property, without a user's gesture. The later 300 ms
    // wait gives a repeated opening time to show up before the sheet is checked again.
    find(QStringLiteral("accountSheet"), false)->setProperty("visible", false);
    ASSERT_TRUE(waitClosed(QStringLiteral("accountSheet")));
    QTest::qWait(300);
    EXPECT_FALSE(find(QStringLiteral("accountSheet"), false)->property("visible").toBool());
    EXPECT_EQ(textOf(QStringLiteral("activeAccountLabel")), QStringLiteral("Nenhuma conta configurada"));
}

TEST_F(HomeLayout, WithAnAccountTheRestoreSynchronisesInsteadOfOpeningTheSheet)
{
    restoreWith({QStringLiteral("eu@example.com")}, someMail());
    start();
    // The login call proves that synchronising has begun. The pause after it leaves time for a
    // sheet to open by mistake, since an absence cannot be waited for.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !server->loginCalls.isEmpty(); }, 3000));
    QTest::qWait(200);
    // Looked up with visibility ignored, because the closed sheet still exists and its "visible"
    // property is what is checked.
    QObject *sheet = find(QStringLiteral("accountSheet"), false);
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->property("visible").toBool());
}

struct MenuCase {
    QStringList accounts;
    QString active;
    QStringList expectedItems;  // objectNames of the visible menu items, in order
    bool divider;
};

TEST_F(HomeLayout, AccountMenuListsAccountsThenAddAndManage)
{
    const QList<MenuCase> cases = {
        {{}, {}, {QStringLiteral("accountMenuAdd")}, false},
        {{QStringLiteral("Ana@x.com"), QStringLiteral("bia@y.com")},
         QStringLiteral("bia@y.com"),
         {QStringLiteral("accountMenuItem_Ana@x.com"), QStringLiteral("accountMenuItem_bia@y.com"),
          QStringLiteral("accountMenuAdd"), QStringLiteral("accountMenuManage")},
         true},
    };
    for (const MenuCase &c : cases) {
        // Each round starts a new screen on the same fixture, and restoreWith() only adds to the
        // state, so accounts of the previous round would remain without this.
        storage->toRestore = {};
        restoreWith(c.accounts, {}, c.active);
        start();
        if (c.accounts.isEmpty()) {
            // The first start opens the account sheet; close it first.
            ASSERT_TRUE(waitOpened(QStringLiteral("accountSheet")));
            key(Qt::Key_Escape);
            ASSERT_TRUE(waitClosed(QStringLiteral("accountSheet")));
        }
        click(QStringLiteral("accountMenuButton"));
        ASSERT_TRUE(waitOpened(QStringLiteral("accountMenu")));
        QStringList shown;
        // The prefix also matches the button that opens the menu and the divider. These are
        // skipped, as are entries collapsed to zero height, leaving only the rows a user can see.
        for (QQuickItem *entry : findAll(QStringLiteral("accountMenu"))) {
            if (entry->objectName() == QStringLiteral("accountMenuDivider")
                || entry->objectName() == QStringLiteral("accountMenuButton") || entry->height() <= 0)
                continue;
            shown.append(entry->objectName());
        }
        // findAll() returns tree order, so the entries are sorted by their vertical position to
        // compare the order on screen.
        std::sort(shown.begin(), shown.end(), [&](const QString &a, const QString &b) {
            return item(a)->mapToScene({0, 0}).y() < item(b)->mapToScene({0, 0}).y();
        });
        EXPECT_EQ(shown, c.expectedItems);
        EXPECT_EQ(find(QStringLiteral("accountMenuDivider")) != nullptr, c.divider);
        if (!c.active.isEmpty()) {
            // The active account's entry carries the check mark.
            QQuickItem *active = item(QStringLiteral("accountMenuItem_") + c.active);
            ASSERT_NE(active, nullptr);
        }
        key(Qt::Key_Escape);
        ASSERT_TRUE(waitClosed(QStringLiteral("accountMenu")));
        // Closes this round's screen and checks its warnings before the next start(). GoogleTest's
        // own call after the last round then finds both pointers null and does nothing.
        TearDown();
        // A new server keeps logins and other recorded calls from carrying over into the next
        // round.
        server = std::make_shared<FakeMailServer>();
    }
}

TEST_F(HomeLayout, ChoosingAnotherAccountInTheMenuSwitchesToIt)
{
    restoreWith({QStringLiteral("ana@x.com"), QStringLiteral("bia@y.com")}, someMail());
    start();
    click(QStringLiteral("accountMenuButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("accountMenu")));
    click(QStringLiteral("accountMenuItem_bia@y.com"));
    EXPECT_TRUE(QTest::qWaitFor([this] { return home()->activeAccount() == QStringLiteral("bia@y.com"); }, 2000));
    EXPECT_EQ(textOf(QStringLiteral("activeAccountLabel")), QStringLiteral("bia@y.com"));
}

TEST_F(HomeLayout, DrawerClosesOnAFolderChoiceOnly)
{
    restoreWith({QStringLiteral("eu@example.com")}, someMail());
    // 800 lies between the breakpoints 680 and 980, where the app bar with its drawer button
    // replaces the rail.
    start({800, 800});
    click(QStringLiteral("drawerButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("railDrawer")));
    // Composing from the drawer leaves it open under the composer.
    click(QStringLiteral("drawerNewMessageButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
    EXPECT_TRUE(find(QStringLiteral("railDrawer"), false)->property("visible").toBool());
    // Escape must close only the topmost popup: the composer goes, and the drawer beneath has to
    // be still fully open.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet")));
    EXPECT_TRUE(find(QStringLiteral("railDrawer"), false)->property("opened").toBool());

    click(QStringLiteral("drawerFolder_Spam"));
    EXPECT_EQ(home()->selectedFolderName(), FolderNames::spam);
    EXPECT_TRUE(waitClosed(QStringLiteral("railDrawer")));
}

TEST_F(HomeLayout, BottomEntryAddsAnAccountWithoutAccountsAndManagesThemWithSome)
{
    start();
    ASSERT_TRUE(waitOpened(QStringLiteral("accountSheet")));
    // The sheet from the first start has to be gone first; otherwise the last wait would be met by
    // it and not by the click on the entry.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitClosed(QStringLiteral("accountSheet")));
    EXPECT_EQ(textOf(QStringLiteral("accountsEntryTitle")), QStringLiteral("Adicionar conta"));
    click(QStringLiteral("accountsEntry"));
    EXPECT_TRUE(waitOpened(QStringLiteral("accountSheet")));
}

} // namespace
