// A message row's actions without a mouse: the context-menu key and
// Shift+F10 open the actions sheet of the current row, and each entry of
// that sheet is also an accessibility action of the row itself. The search
// page's field keeps its text off its edges.

#include "harness/accessibility_tree.h"
#include "harness/home_screen_harness.h"

#include <functional>

namespace {

QString rowName(const MailMessage &m) { return QStringLiteral("messageRow_") + MessageListModel::rowKey(m); }

class RowActionsKeyboard : public HomeScreenTest {
protected:
    void startWith(QSize size = {1280, 800})
    {
        restoreWith({QStringLiteral("eu@example.com")}, mail);
        start(size);
        QTest::qWaitFor([this] { return !home()->syncing() && !server->loginCalls.isEmpty(); }, 3000);
        QTest::qWait(50);
    }
    QAccessibleInterface *rowNode(const MailMessage &message)
    {
        QObject *row = find(rowName(message));
        return row ? findAccessible(window(), row->property("accessibleName").toString()) : nullptr;
    }
    const QList<MailMessage> mail = {
        screenMessage(4, QStringLiteral("Ana"), QStringLiteral("Reunião"), QStringLiteral("Amanhã")),
        screenMessage(3, QStringLiteral("Bia"), QStringLiteral("Relatório"), QStringLiteral("Segue")),
        screenMessage(2, QStringLiteral("Caio"), QStringLiteral("Almoço"), QStringLiteral("Hoje?")),
        screenMessage(1, QStringLiteral("Duda"), QStringLiteral("Viagem"), QStringLiteral("Fotos")),
    };
};

struct MenuKeyCase {
    const char *what;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

TEST_F(RowActionsKeyboard, TheMenuKeyAndShiftF10OpenTheCurrentRowsActions)
{
    startWith();
    const MenuKeyCase cases[] = {
        {"context-menu key", Qt::Key_Menu, Qt::NoModifier},
        {"Shift+F10", Qt::Key_F10, Qt::ShiftModifier},
    };
    for (const MenuKeyCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The list has the focus; Down makes the second row current.
        item(QStringLiteral("messageList"))->forceActiveFocus();
        item(QStringLiteral("messageList"))->setProperty("currentIndex", 0);
        key(Qt::Key_Down);
        key(c.key, c.modifiers);
        ASSERT_TRUE(waitOpened(QStringLiteral("messageActionsSheet")));
        click(QStringLiteral("actionArchive"));
        ASSERT_TRUE(waitClosed(QStringLiteral("messageActionsSheet")));
        EXPECT_TRUE(waitGone(rowName(c.key == Qt::Key_Menu ? mail[1] : mail[2])));
        QTest::qWait(200);
    }
    // F10 alone is not the menu key.
    item(QStringLiteral("messageList"))->forceActiveFocus();
    key(Qt::Key_F10);
    QTest::qWait(300);
    EXPECT_FALSE(find(QStringLiteral("messageActionsSheet"), false)->property("visible").toBool());
}

struct RowActionCase {
    QString action;
    std::function<bool(RowActionsKeyboard &)> done;
};

TEST_F(RowActionsKeyboard, EachEntryOfTheActionsSheetIsAnActionOfTheRow)
{
    startWith();
    QAccessibleInterface *first = rowNode(mail[0]);
    ASSERT_NE(first, nullptr) << readAccessibilityTree(window()).dump().toStdString();
    EXPECT_EQ(accessibleActionNames(first),
              (QStringList{QAccessibleActionInterface::pressAction(), QStringLiteral("Arquivar"),
                           QStringLiteral("Mover para outra caixa"), QStringLiteral("Remover apenas deste app")}));

    // Arquivar: the row leaves Entrada for Arquivo.
    ASSERT_TRUE(doAccessibleAction(first, QStringLiteral("Arquivar")));
    EXPECT_TRUE(waitGone(rowName(mail[0])));
    EXPECT_EQ(controller()->folderCounts()[4].second, 1);

    // Mover para outra caixa: the move sheet of that row.
    ASSERT_TRUE(doAccessibleAction(rowNode(mail[1]), QStringLiteral("Mover para outra caixa")));
    ASSERT_TRUE(waitOpened(QStringLiteral("moveSheet")));
    click(QStringLiteral("moveTo_Favoritos"));
    ASSERT_TRUE(waitClosed(QStringLiteral("moveSheet")));
    EXPECT_TRUE(waitGone(rowName(mail[1])));
    EXPECT_EQ(controller()->folderCounts()[1].second, 1);

    // Remover apenas deste app.
    ASSERT_TRUE(doAccessibleAction(rowNode(mail[2]), QStringLiteral("Remover apenas deste app")));
    EXPECT_TRUE(waitGone(rowName(mail[2])));
    EXPECT_EQ(home()->messages()->count(), 1);

    // The row's name and states stay what a screen reader needs.
    const AccessibilityTree tree = readAccessibilityTree(window());
    const auto remaining = tree.findByName(find(rowName(mail[3]))->property("accessibleName").toString());
    ASSERT_TRUE(remaining);
    EXPECT_EQ(remaining->role, QAccessible::ListItem);
    EXPECT_TRUE(remaining->focusable);
    EXPECT_FALSE(tree.containsText(QStringLiteral("attach_file")));
}

TEST_F(RowActionsKeyboard, TheSearchFieldsTextKeepsOffItsLeftEdge)
{
    startWith();
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(waitFor(QStringLiteral("searchPage")));
    typeText(QStringLiteral("Relatório"));
    QQuickItem *field = item(QStringLiteral("searchField"));
    ASSERT_NE(field, nullptr);
    // A text field draws its text itself, after its left padding; the
    // outlined box is its background.
    auto *box = qobject_cast<QQuickItem *>(field->property("background").value<QObject *>());
    ASSERT_NE(box, nullptr);
    const qreal textStart = field->property("leftPadding").toReal() - box->x();
    EXPECT_GE(textStart, 8.0) << "the typed text starts " << textStart << " px from the box";
    screenshot(QStringLiteral("search-typed-1280-light"));
}

} // namespace
