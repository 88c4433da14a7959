// Sheets and dialogs for keyboard and screen-reader users: each is announced
// by its title (a confirmation by its question), the keyboard focus goes
// into it when it opens (typing lands there at once), and Esc still closes
// it. The current choice of a group is told as checked.

#include "harness/accessibility_tree.h"
#include "harness/home_screen_harness.h"

#include <QAccessible>

#include <functional>

namespace {

// Finds a row from its message instead of its position in the list, by building the object name
// from the same key the list model uses.
QString rowName(const MailMessage &m) { return QStringLiteral("messageRow_") + MessageListModel::rowKey(m); }

// The helpers are made public because clickThen and the lambdas in the case tables call them from
// outside, through a SheetAccessibility reference. A protected name could not be reached that way,
// so a helper that a new case needs has to be added to this list.
class SheetAccessibility : public HomeScreenTest {
public:
    using HomeScreenTest::click;
    using HomeScreenTest::controller;
    using HomeScreenTest::home;
    using HomeScreenTest::item;
    using HomeScreenTest::key;
    using HomeScreenTest::longPress;
    using HomeScreenTest::waitOpened;
    using HomeScreenTest::findAll;
    using HomeScreenTest::server;

    // An empty account list gives the first start: no mail and no current account. The check also
    // keeps first() from being called on an empty list, which is not allowed.
    void startHome(QStringList accounts = {QStringLiteral("eu@example.com"), QStringLiteral("outra@example.com")})
    {
        restoreWith(accounts, accounts.isEmpty() ? QList<MailMessage>() : mail,
                    accounts.isEmpty() ? QString() : accounts.first());
        start({1280, 800});
        // Both halves are needed: syncing() is also false before the first sync begins, and the
        // recorded login shows that it did begin. The result is not checked, so a start without a
        // login simply goes on after 3 seconds.
        QTest::qWaitFor([this] { return !home()->syncing() && !server->loginCalls.isEmpty(); }, 3000);
        QTest::qWait(50);
    }
    // The name of the dialog node a screen reader meets, "" when none is shown.
    QStringList shownDialogNames() const
    {
        QStringList names;
        // withRole returns a list of its own, which the loop keeps alive, while the tree it was
        // taken from may be gone by the first pass. Invisible nodes are already left out there.
        for (const AccessibleNode &node : readAccessibilityTree(window()).withRole(QAccessible::Dialog))
            names.append(node.name);
        return names;
    }
    // Gives "" when nothing has the focus, so a failed comparison prints an empty name instead of
    // following a null pointer.
    QString focusedObjectName() const
    {
        QQuickItem *focused = window()->activeFocusItem();
        return focused ? focused->objectName() : QString();
    }

    // The cases pick messages by index: mail[0] is the one answered with Ctrl+R, mail[1] the one
    // pressed long. Changing the order changes which rows they act on.
    const QList<MailMessage> mail = {
        screenMessage(3, QStringLiteral("Ana"), QStringLiteral("Reunião"), QStringLiteral("Amanhã às 9")),
        screenMessage(2, QStringLiteral("Bia"), QStringLiteral("Relatório"), QStringLiteral("Segue o anexo")),
    };
};

struct SheetCase {
    const char *what;
    // Only has to set the opening off. The test itself waits for `popup`, so a case waits only for
    // the sheets it passes through on the way.
    std::function<void(SheetAccessibility &)> open;
    const char *popup;           // objectName
    QString name;                // what a screen reader calls it
    const char *focused;         // objectName of the item that has the keyboard focus
};

// A failed ASSERT leaves only this function, so the calling lambda still runs its next step; the
// failure is recorded all the same. Without `popup` nothing is waited for and the caller has to do
// it.
void clickThen(SheetAccessibility &t, const char *opener, const char *popup = nullptr)
{
    t.click(QString::fromUtf8(opener));
    if (popup) ASSERT_TRUE(t.waitOpened(QString::fromUtf8(popup)));
}

// The cases share one window and run in order, so each must be back at the plain home screen
// before the next one starts.
TEST_F(SheetAccessibility, EverySheetAndDialogIsNamedTakesTheFocusAndClosesOnEsc)
{
    startHome();
    const SheetCase cases[] = {
        {"Ctrl+N", [](SheetAccessibility &t) { t.key(Qt::Key_N, Qt::ControlModifier); }, "composerSheet",
         "Nova mensagem", "composerRecipientsInput"},
        {"Escrever", [](SheetAccessibility &t) { clickThen(t, "composeButton"); }, "composerSheet",
         "Nova mensagem", "composerRecipientsInput"},
        {"Ctrl+R", [](SheetAccessibility &t) {
             // A reply needs a message to answer, so the row is opened first and given a moment
             // before the shortcut.
             t.click(rowName(t.mail[0]));
             QTest::qWait(200);
             t.key(Qt::Key_R, Qt::ControlModifier);
         }, "composerSheet", "Responder email", "composerBody"},
        {"theme sheet", [](SheetAccessibility &t) { clickThen(t, "themeButton"); }, "themeSheet", "Aparência",
         "themeOptionLight"},
        {"account manager", [](SheetAccessibility &t) { clickThen(t, "accountsEntry"); }, "accountManagerSheet",
         "Contas de e-mail", "accountManagerClose"},
        {"row actions", [](SheetAccessibility &t) { t.longPress(t.item(rowName(t.mail[1]))); }, "messageActionsSheet",
         "Ações da mensagem", "actionArchive"},
        {"move sheet", [](SheetAccessibility &t) {
             t.longPress(t.item(rowName(t.mail[1])));
             // actionMove lies in the actions sheet, so that sheet has to be open before the
             // click.
             ASSERT_TRUE(t.waitOpened(QStringLiteral("messageActionsSheet")));
             t.click(QStringLiteral("actionMove"));
         }, "moveSheet", "Mover para outra caixa", "moveTo_Favoritos"},
        {"sync period dialog", [](SheetAccessibility &t) {
             clickThen(t, "accountsEntry", "accountManagerSheet");
             t.click(QStringLiteral("syncPeriodTile"));
         }, "syncPeriodDialog", "Baixar mensagens de qual período?", "syncPeriodOption0"},
        {"cache dialog", [](SheetAccessibility &t) {
             clickThen(t, "accountsEntry", "accountManagerSheet");
             t.click(QStringLiteral("cacheTile"));
         }, "cacheDirectoryDialog", "Local do cache", "cacheSelectFolder"},
        {"confirmation", [](SheetAccessibility &t) {
             clickThen(t, "accountsEntry", "accountManagerSheet");
             // Accounts share this object name, so the last match is taken. The focus expected
             // afterwards is on the cancel button, not on the one that deletes.
             t.click(t.findAll(QStringLiteral("deleteAccount")).last());
         }, "confirmationDialog", "Excluir conta deste aplicativo?", "confirmationCancel"},
    };
    for (const SheetCase &c : cases) {
        SCOPED_TRACE(c.what);
        c.open(*this);
        const QString popup = QString::fromUtf8(c.popup);
        // Also catches an opening that went wrong inside the lambda, whose own ASSERT cannot stop
        // this loop. A failure here ends the whole test, later cases included.
        ASSERT_TRUE(waitOpened(popup));
        QTest::qWait(100);
        // Asks for the name among all the dialogs shown, since a sheet lying below, such as the
        // account manager under the cache dialog, may be listed too.
        EXPECT_TRUE(shownDialogNames().contains(c.name)) << shownDialogNames().join('|').toStdString();
        EXPECT_EQ(focusedObjectName(), QString::fromUtf8(c.focused));
        // Esc closes it, then whatever sheet lies below.
        for (int i = 0; i < 3 && window()->property("visible").toBool(); ++i) {
            key(Qt::Key_Escape);
            if (!QTest::qWaitFor([&] { return activeSession()->bridge()->routeCount() == 0; }, 800)) continue;
            break;
        }
        // The route count alone does not show that the popup has left the screen, so that is
        // waited for separately.
        EXPECT_TRUE(waitClosed(popup));
        QTest::qWait(300);
    }
}

// There is deliberately no click and no pause between the opening and the typing: either could
// hide a focus that arrives late.
TEST_F(SheetAccessibility, TypingRightAfterCtrlNLandsInTheRecipients)
{
    startHome();
    key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
    typeText(QStringLiteral("ana@example.com"));
    EXPECT_EQ(textOf(QStringLiteral("composerRecipientsInput")), QStringLiteral("ana@example.com"));
}

TEST_F(SheetAccessibility, TheFirstStartAccountSheetTakesTheFocusInItsEmailField)
{
    // The braces pass an empty list, not the default accounts. Nothing is clicked afterwards, as
    // the sheet has to open by itself.
    startHome({});
    ASSERT_TRUE(waitOpened(QStringLiteral("accountSheet")));
    QTest::qWait(100);
    EXPECT_TRUE(shownDialogNames().contains(QStringLiteral("Adicionar minha conta Tavri")));
    EXPECT_EQ(focusedObjectName(), QStringLiteral("accountEmailInput"));
}

// The choices are looked up by their full accessible names, not by object names, so a change of
// wording in the interface has to be repeated here.
struct CheckedCase {
    const char *what;
    std::function<void(SheetAccessibility &)> open;
    QString checked;        // the current choice
    QString unchecked;      // another choice of the same group
    QString group;          // the group's name, empty: none asked for
    QAccessible::Role role;  // of each choice
};

// The choices expected as checked are those in force after startHome, with nothing picked first.
// For the account menu that is the first account of the default list.
TEST_F(SheetAccessibility, TheCurrentChoiceOfEachGroupIsToldAsChecked)
{
    startHome();
    const CheckedCase cases[] = {
        {"theme", [](SheetAccessibility &t) { clickThen(t, "themeButton", "themeSheet"); },
         "Claro. Mantém a aparência atual do aplicativo.", "Escuro. Usa fundos escuros e reduz o brilho da tela.",
         "Tema", QAccessible::RadioButton},
        {"sync period", [](SheetAccessibility &t) {
             clickThen(t, "accountsEntry", "accountManagerSheet");
             clickThen(t, "syncPeriodTile", "syncPeriodDialog");
         }, "Última semana", "Último mês", "Período de sincronização", QAccessible::RadioButton},
        {"account menu", [](SheetAccessibility &t) { clickThen(t, "accountMenuButton", "accountMenu"); },
         "eu@example.com", "outra@example.com", "", QAccessible::MenuItem},
    };
    for (const CheckedCase &c : cases) {
        SCOPED_TRACE(c.what);
        c.open(*this);
        QTest::qWait(100);
        // One reading serves all the checks below, so both choices and their group are judged at
        // the same moment.
        const AccessibilityTree tree = readAccessibilityTree(window());
        // Puts the whole tree into any failure message, which shows the names that were there when
        // a lookup finds nothing.
        SCOPED_TRACE(tree.dump().toStdString());
        const auto current = tree.findByName(c.checked, c.role);
        const auto other = tree.findByName(c.unchecked, c.role);
        // Has to be an ASSERT: both optionals are dereferenced below.
        ASSERT_TRUE(current && other);
        EXPECT_TRUE(current->checkable && current->checked);
        // The other choice must be checkable as well, or a plain item without any checked state
        // would pass as "not checked".
        EXPECT_TRUE(other->checkable && !other->checked);
        if (!c.group.isEmpty()) EXPECT_TRUE(tree.findByName(c.group, QAccessible::Grouping));
        for (int i = 0; i < 3 && activeSession()->bridge()->routeCount() > 0; ++i) {
            key(Qt::Key_Escape);
            QTest::qWait(350);
        }
    }
}

} // namespace
