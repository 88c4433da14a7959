// Assistive technologies that do not move the pointer (switch access, voice
// control, scripted access) activate a control through its accessibility
// action. Every actionable control of every view must then do exactly what a
// click does, and Tab must still reach it.

#include "harness/accessibility_tree.h"
#include "harness/home_screen_harness.h"

#include <QAccessible>

#include <functional>

namespace {

// Activates controls through their accessibility actions and checks for the result a click would
// give. Two tests run tables of PressCase steps against one window, in order, and several steps
// rely on what the one before left open. For each step the loop runs before, asks for the
// control's name, presses it, waits in done for the effect and tidies up with after. The remaining
// tests press through the account form and walk the home view with Tab. Controls are looked up by
// accessible name, so a changed label breaks a step as much as a lost action does.
QString rowName(const MailMessage &m) { return QStringLiteral("messageRow_") + MessageListModel::rowKey(m); }

class PressAction : public HomeScreenTest {
public:
    // The table's steps drive the window from outside the fixture.
    using HomeScreenTest::click;
    using HomeScreenTest::controller;
    using HomeScreenTest::find;
    using HomeScreenTest::home;
    using HomeScreenTest::item;
    using HomeScreenTest::longPress;
    using HomeScreenTest::key;
    using HomeScreenTest::waitClosed;
    using HomeScreenTest::waitFor;
    using HomeScreenTest::waitGone;
    using HomeScreenTest::waitOpened;
    using HomeScreenTest::server;
    using HomeScreenTest::themeStore;

    void startHome()
    {
        restoreWith({QStringLiteral("eu@example.com"), QStringLiteral("outra@example.com")}, mail,
                    QStringLiteral("eu@example.com"));
        start({1280, 800});
        // syncing() may still be false before the first sync has begun, so a login call is awaited
        // as well.
        QTest::qWaitFor([this] { return !home()->syncing() && !server->loginCalls.isEmpty(); }, 3000);
        QTest::qWait(50);
    }
    // What a screen reader calls the row of `message`.
    QString accessibleRowName(const MailMessage &message) const
    {
        QObject *row = find(rowName(message));
        return row ? row->property("accessibleName").toString() : QString();
    }
    // Presses (or toggles) the visible node of that name, as AT-SPI's DoAction does.
    bool press(const QString &name, const QString &action = QAccessibleActionInterface::pressAction(),
               const QString &objectName = {})
    {
        QAccessibleInterface *node = findAccessible(window(), name, objectName);
        if (!node) {
            // The dump shows which names the window does offer; false lets a table go on with its
            // next step.
            ADD_FAILURE() << "no node named " << name.toStdString() << "\n"
                          << readAccessibilityTree(window()).dump().toStdString();
            return false;
        }
        const bool offered = doAccessibleAction(node, action);
        // EXPECT, not ASSERT, because ASSERT can only be used in functions that return void.
        EXPECT_TRUE(offered) << name.toStdString() << " offers " << accessibleActionNames(node).join(',').toStdString();
        return offered;
    }
    // Names of the controls Tab visits from the window's current focus, once round.
    QStringList namesReachedByTab(int presses = 80)
    {
        QStringList names;
        // The number of presses is a budget, not a count of controls: once the focus has gone
        // round, names simply repeat.
        for (int i = 0; i < presses; ++i) {
            key(Qt::Key_Tab);
            QQuickItem *focused = window()->activeFocusItem();
            // The focus can be on no item, or on one without an accessible interface; such a press
            // adds nothing.
            QAccessibleInterface *node = focused ? QAccessible::queryAccessibleInterface(focused) : nullptr;
            if (node) names.append(node->text(QAccessible::Name));
        }
        return names;
    }

    // Steps pick their rows by index: the tests open 1 and 0 and archive 2, so the order matters.
    const QList<MailMessage> mail = {
        screenMessage(3, QStringLiteral("Ana"), QStringLiteral("Reunião"), QStringLiteral("Amanhã às 9")),
        screenMessage(2, QStringLiteral("Bia"), QStringLiteral("Relatório"), QStringLiteral("Segue o anexo")),
        screenMessage(1, QStringLiteral("Caio"), QStringLiteral("Almoço"), QStringLiteral("Hoje?")),
    };
};

// One step of a table. The name comes from a function because a row's name can be read only while
// the row exists; fixed wraps the names known beforehand.
struct PressCase {
    const char *view;
    std::function<QString(PressAction &)> control;  // its accessible name, once the view is shown
    std::function<void(PressAction &)> before;       // brings the view up (may be empty)
    std::function<bool(PressAction &)> done;         // what the click does, seen
    std::function<void(PressAction &)> after;        // puts the window back (may be empty)
    QString action = QAccessibleActionInterface::pressAction();
    QString objectName = {};  // when the name alone is not unique
};

QString named(const char *name) { return QString::fromUtf8(name); }

// It does not know which popup was on top, so it cannot wait for that one by name and pauses
// instead.
void closeTopmost(PressAction &t) { t.key(Qt::Key_Escape); QTest::qWait(350); }

TEST_F(PressAction, EveryControlOfTheHomeViewsDoesWhatAClickDoes)
{
    startHome();
    const auto fixed = [](const char *name) { return [name](PressAction &) { return named(name); }; };
    const auto opened = [](const char *popup) { return [popup](PressAction &t) { return t.waitOpened(named(popup)); }; };
    // Opens the sheet with an ordinary click, so the accessibility action is tried on the control
    // inside it alone. The pointers are captured by value, since the steps run after this function
    // has returned.
    const auto openSheet = [](const char *opener, const char *popup) {
        return [opener, popup](PressAction &t) {
            t.click(named(opener));
            ASSERT_TRUE(t.waitOpened(named(popup)));
        };
    };

    // The order matters. "Tema: Claro" is pressed before the step that chooses the dark theme. The
    // accounts entry leaves its sheet open for the settings tile, the tile leaves the period
    // dialog open for "Último ano", and the delete button leaves the confirmation for "Cancelar",
    // whose after then sends Esc to the sheet beneath.
    const PressCase cases[] = {
        {"fab Escrever", fixed("Escrever"), {}, opened("composerSheet"), closeTopmost},
        {"rail Nova mensagem", fixed("Nova mensagem"), {}, opened("composerSheet"), closeTopmost},
        {"rail folder entry", fixed("Favoritos"), {},
         [](PressAction &t) { return QTest::qWaitFor([&] { return t.home()->selectedFolderName() == "Favoritos"; }, 2000); },
         [](PressAction &t) { t.click(QStringLiteral("folder_Entrada")); QTest::qWait(100); }},
        {"list row", [](PressAction &t) { return t.accessibleRowName(t.mail[1]); }, {},
         [](PressAction &t) { return QTest::qWaitFor([&] { return t.home()->selectedSubject() == "Relatório"; }, 2000); }, {}},
        {"search entry", fixed("Buscar emails"), {},
         [](PressAction &t) { return t.waitFor(QStringLiteral("searchPage")); },
         [](PressAction &t) {
             // The page takes clicks once it has slid in.
             QTest::qWaitFor([&] { return !t.item(QStringLiteral("homeStack"))->property("busy").toBool(); }, 2000);
             t.click(QStringLiteral("searchBackButton"));
             t.waitGone(QStringLiteral("searchPage"));
         }},
        {"icon button Sincronizar", fixed("Sincronizar"), {},
         [](PressAction &t) { return QTest::qWaitFor([&] { return t.server->loginCalls.size() >= 3; }, 3000); },
         [](PressAction &t) { QTest::qWaitFor([&] { return !t.home()->syncing(); }, 3000); }},
        {"icon button Alternar conta", fixed("Alternar conta"), {}, opened("accountMenu"), closeTopmost},
        {"account menu item", fixed("outra@example.com"), openSheet("accountMenuButton", "accountMenu"),
         [](PressAction &t) { return QTest::qWaitFor([&] { return t.home()->activeAccount() == "outra@example.com"; }, 2000); },
         [](PressAction &t) { QTest::qWaitFor([&] { return !t.home()->syncing(); }, 3000); }},
        {"theme button", fixed("Tema: Claro"), {}, opened("themeSheet"), closeTopmost},
        {"theme option (toggle)", fixed("Escuro. Usa fundos escuros e reduz o brilho da tela."),
         openSheet("themeButton", "themeSheet"),
         [](PressAction &t) { return QTest::qWaitFor([&] { return t.themeStore->writes == QStringList{"dark"}; }, 2000); },
         [](PressAction &t) { t.waitClosed(QStringLiteral("themeSheet")); }, QAccessibleActionInterface::toggleAction()},
        {"rail accounts entry", fixed("Gerenciar contas"), {}, opened("accountManagerSheet"), {}},
        {"settings tile", fixed("Período de sincronização"), {}, opened("syncPeriodDialog"), {}},
        {"sync period option", fixed("Último ano"), {},
         [](PressAction &t) {
             // A dialog that merely closed would not prove the choice, so the controller's period
             // is checked too.
             return t.waitClosed(QStringLiteral("syncPeriodDialog"))
                 && QTest::qWaitFor([&] { return t.controller()->syncPeriodNameText() == "lastYear"; }, 2000);
         }, {}},
        // A new period closes the manager: it is opened again.
        {"account row delete button", fixed("Excluir outra@example.com"),
         [](PressAction &t) {
             // Waits for the old sheet to go first; otherwise the wait for the new one could be
             // met by the sheet still closing.
             ASSERT_TRUE(t.waitClosed(QStringLiteral("accountManagerSheet")));
             t.click(QStringLiteral("accountsEntry"));
             ASSERT_TRUE(t.waitOpened(QStringLiteral("accountManagerSheet")));
         },
         opened("confirmationDialog"), {}},
        {"confirmation button", fixed("Cancelar"), {},
         [](PressAction &t) { return t.waitClosed(QStringLiteral("confirmationDialog")); }, closeTopmost},
    };
    for (const PressCase &c : cases) {
        SCOPED_TRACE(c.view);
        // An empty std::function tests false, and calling it would throw.
        if (c.before) c.before(*this);
        const QString control = c.control(*this);
        // press has already recorded the failure, so waiting for an effect would only cost time.
        // after is skipped as well.
        if (!press(control, c.action)) continue;
        EXPECT_TRUE(c.done(*this)) << "nothing happened on " << control.toStdString();
        if (c.after) c.after(*this);
    }
}

TEST_F(PressAction, TheReaderTheActionsSheetAndTheComposerDoWhatAClickDoes)
{
    startHome();
    click(rowName(mail[0]));
    ASSERT_TRUE(QTest::qWaitFor([&] { return home()->selectedSubject() == "Reunião"; }, 2000));
    QObject *reader = find(QStringLiteral("readerPane"));
    ASSERT_NE(reader, nullptr);
    // Fetches the state object anew at each call and reads as not raw while the pane has none.
    const auto readerRaw = [reader] {
        QObject *state = reader->property("reader").value<QObject *>();
        return state && state->property("showRaw").toBool();
    };

    const auto fixed = [](const char *name) { return [name](PressAction &) { return named(name); }; };
    // "Bruta" comes first because the "Limpa" step waits for raw to be off, which would hold at
    // once had it not been switched on. The reply step leaves the composer open for "Fechar".
    const PressCase cases[] = {
        {"segmented toggle (press)", fixed("Bruta"), {}, [&](PressAction &) { return QTest::qWaitFor(readerRaw, 2000); }, {}},
        {"segmented toggle (toggle)", fixed("Limpa"), {},
         [&](PressAction &) { return QTest::qWaitFor([&] { return !readerRaw(); }, 2000); }, {},
         QAccessibleActionInterface::toggleAction()},
        {"reader reply", fixed("Responder"), {},
         [](PressAction &t) { return t.waitOpened(QStringLiteral("composerSheet")); }, {}},
        {"composer close", fixed("Fechar"), {},
         [](PressAction &t) { return t.waitClosed(QStringLiteral("composerSheet")); }, {}},
        {"actions sheet entry", fixed("Arquivar"),
         [](PressAction &t) {
             t.longPress(t.item(rowName(t.mail[2])));
             ASSERT_TRUE(t.waitOpened(QStringLiteral("messageActionsSheet")));
         },
         [](PressAction &t) { return t.waitGone(rowName(t.mail[2])); }, {},
         QAccessibleActionInterface::pressAction(), QStringLiteral("actionArchive")},
    };
    for (const PressCase &c : cases) {
        SCOPED_TRACE(c.view);
        if (c.before) c.before(*this);
        const QString control = c.control(*this);
        if (!press(control, c.action, c.objectName)) continue;
        EXPECT_TRUE(c.done(*this)) << "nothing happened on " << control.toStdString();
        if (c.after) c.after(*this);
        // None of these steps has an after, so this pause lets a popup finish opening or closing
        // before the next one.
        QTest::qWait(300);
    }
}

TEST_F(PressAction, TheAccountFormsButtonsDoWhatAClickDoes)
{
    // With no account to restore, the account sheet opens without a click.
    restoreWith({}, {});
    start({1280, 800});
    ASSERT_TRUE(waitOpened(QStringLiteral("accountSheet")));
    QTest::qWait(100);
    // No field is clicked, so this relies on the sheet giving the focus to the address field.
    typeText(QStringLiteral("ana@tavri.com.br"));

    // "Configuração manual" opens the manual section, as a click does.
    ASSERT_TRUE(press(QStringLiteral("Configuração manual")));
    EXPECT_TRUE(waitFor(QStringLiteral("manualContent")));

    // "Entrar com conta Tavri" tries the login (here it stops at the
    // missing password, like a click).
    ASSERT_TRUE(press(QStringLiteral("Entrar com conta Tavri")));
    // Either result shows that the press reached the login: an error on the form or a call to the
    // server.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !textOf(QStringLiteral("accountError")).isEmpty()
                                        || !server->loginCalls.isEmpty(); }, 2000));

    ASSERT_TRUE(press(QStringLiteral("Fechar")));
    EXPECT_TRUE(waitClosed(QStringLiteral("accountSheet")));
}

TEST_F(PressAction, TabStillReachesTheControlsOfTheHomeView)
{
    startHome();
    item(QStringLiteral("newMessageButton"))->forceActiveFocus(Qt::TabFocusReason);
    const QStringList reached = namesReachedByTab();
    // Checks presence, not order: the list may be rearranged freely, but a renamed control has to
    // be renamed here.
    for (const char *name : {"Alternar conta", "Nova mensagem", "Favoritos", "Gerenciar contas", "Tema: Claro", "Pesquisar",
                             "Sincronizar", "Buscar emails", "Emails em Entrada", "Escrever"})
        EXPECT_TRUE(reached.contains(named(name))) << name << " not reached; reached: "
                                                   << reached.join('|').toStdString();
}

} // namespace
