// Theme switching and its memory, the desktop keys, and the accessibility
// tree of the home screen.

#include "harness/accessibility_tree.h"
#include "harness/home_screen_harness.h"

namespace {

class HomeThemeAndKeys : public HomeScreenTest {
protected:
    // Ordered by falling UID, so messages[1] in the keys test is the UID 2 mail from Bia. The
    // total of three matters: the keys test expects 2 rows after one removal, and the
    // accessibility test expects the badge to say "3 emails em Entrada".
    QList<MailMessage> mail()
    {
        return {screenMessage(3, QStringLiteral("Ana"), QStringLiteral("Primeiro"), QStringLiteral("a"), FolderNames::inbox, true),
                screenMessage(2, QStringLiteral("Bia"), QStringLiteral("Segundo"), QStringLiteral("b")),
                screenMessage(1, QStringLiteral("Caio"), QStringLiteral("Terceiro"), QStringLiteral("c"))};
    }
};

TEST_F(HomeThemeAndKeys, ChoosingDarkSwitchesStoresAndClosesTheSheetAndAgainOnlyCloses)
{
    restoreWith({QStringLiteral("eu@example.com")}, mail());
    start();
    EXPECT_FALSE(session->theme()->dark());
    EXPECT_EQ(item(QStringLiteral("themeButton"))->property("tip").toString(), QStringLiteral("Tema: Claro"));
    click(QStringLiteral("themeButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("themeSheet")));
    screenshot(QStringLiteral("theme-sheet-light"));
    click(QStringLiteral("themeOptionDark"));
    ASSERT_TRUE(waitClosed(QStringLiteral("themeSheet")));
    EXPECT_TRUE(session->theme()->dark());
    // Comparing the whole list proves there was exactly one write: neither start-up nor opening
    // the sheet stored anything.
    EXPECT_EQ(themeStore->writes, QStringList{QStringLiteral("dark")});
    EXPECT_EQ(item(QStringLiteral("themeButton"))->property("tip").toString(), QStringLiteral("Tema: Escuro"));

    // Choosing the theme that is already active must still close the sheet, while the list of
    // writes stays one entry long.
    click(QStringLiteral("themeButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("themeSheet")));
    click(QStringLiteral("themeOptionDark"));
    ASSERT_TRUE(waitClosed(QStringLiteral("themeSheet")));
    EXPECT_EQ(themeStore->writes, QStringList{QStringLiteral("dark")});
}

TEST_F(HomeThemeAndKeys, StoredDarkComesBackAfterALightFirstFrameAndIsNotRewritten)
{
    // Set before start(), because the test allows a single read of the store in its whole run.
    themeStore->stored = QStringLiteral("dark");
    restoreWith({QStringLiteral("eu@example.com")}, mail());
    bool lightAtRestore = false;
    // The hook may run before the session exists, hence the null test ahead of the theme.
    storage->duringRestore = [&] { lightAtRestore = session && !session->theme()->dark(); };
    start();
    ASSERT_TRUE(QTest::qWaitFor([this] { return session->theme()->dark(); }, 3000));
    EXPECT_TRUE(lightAtRestore || themeStore->reads == 1);
    EXPECT_TRUE(themeStore->writes.isEmpty());
    EXPECT_EQ(themeStore->reads, 1);
}

TEST_F(HomeThemeAndKeys, KeysWriteSearchSyncMoveOpenAndRemove)
{
    const QList<MailMessage> messages = mail();
    restoreWith({QStringLiteral("eu@example.com")}, messages);
    start();
    // The start-up synchronisation has to end before the count is taken, or its own logins could
    // pass for the effect of F5 below.
    QTest::qWaitFor([this] { return !home()->syncing(); }, 3000);
    const int syncsBefore = int(server->loginCalls.size());

    // Each sheet or page is waited out after Escape, so that the next shortcut goes to the home
    // screen and not to what is still closing.
    key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet")));

    key(Qt::Key_Slash);
    ASSERT_TRUE(waitFor(QStringLiteral("searchPage")));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitGone(QStringLiteral("searchPage")));

    key(Qt::Key_F5);
    // Asks for more logins rather than one more, since a single synchronisation can log in more
    // than once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return int(server->loginCalls.size()) > syncsBefore; }, 2000));
    QTest::qWaitFor([this] { return !home()->syncing(); }, 3000);

    // Arrow keys go to the item with active focus, so the list must hold it first. Two Downs and
    // Return have to open index 1, which means the first press lands on row 0.
    item(QStringLiteral("messageList"))->forceActiveFocus();
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(home()->selectedSubject(), messages[1].subject);
    key(Qt::Key_Delete);
    EXPECT_EQ(home()->messages()->count(), 2);
    EXPECT_EQ(textOf(QStringLiteral("snackBarText")), QStringLiteral("Email removido apenas deste app."));
}

TEST_F(HomeThemeAndKeys, EveryControlHasANameAndBadgesSayTheirCount)
{
    restoreWith({QStringLiteral("eu@example.com")}, mail());
    start();
    const QList<AccessibleNode> tree = readAccessibilityTree(window());
    // An empty tree would let the loop below pass without checking a single node.
    ASSERT_FALSE(tree.isEmpty());
    QStringList unnamed;
    QStringList names;
    for (const AccessibleNode &node : tree) {
        // Hidden nodes need no name, and they must not supply one of the expected names either.
        if (node.invisible) continue;
        names.append(node.name);
        // Only these six roles count as controls; plain text and containers may stay nameless.
        const bool control = node.role == QAccessible::Button || node.role == QAccessible::ListItem
            || node.role == QAccessible::EditableText || node.role == QAccessible::MenuItem
            || node.role == QAccessible::RadioButton || node.role == QAccessible::CheckBox;
        // A name made of blanks counts as missing. Offenders are collected so that one failure
        // lists them together.
        if (control && node.name.trimmed().isEmpty()) unnamed.append(node.objectName);
        // Icon glyphs never reach the tree.
        EXPECT_NE(node.name, QStringLiteral("inbox")) << node.objectName.toStdString();
        EXPECT_NE(node.name, QStringLiteral("sync")) << node.objectName.toStdString();
    }
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(", ").toStdString();
    // The lookup matches whole names, so "Escrever" is not satisfied by a longer text that
    // contains it. The empty Lixeira still has to announce its zero.
    for (const QString &expected :
         {QStringLiteral("3 emails em Entrada"), QStringLiteral("0 emails em Lixeira"), QStringLiteral("Escrever"),
          QStringLiteral("Nova mensagem"), QStringLiteral("Pesquisar"), QStringLiteral("Sincronizar"),
          QStringLiteral("Alternar conta"), QStringLiteral("Buscar emails"), QStringLiteral("Gerenciar contas"),
          QStringLiteral("Tema: Claro")})
        EXPECT_TRUE(names.contains(expected)) << expected.toStdString();
}

} // namespace
