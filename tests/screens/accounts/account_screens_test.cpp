// The account form and the account manager in the real window: their main
// paths, what assistive technologies are told about the password, and
// screenshots of each in light and dark.

#include "harness/accessibility_tree.h"
#include "harness/forms_screen_test.h"

#include <QCoro/QCoroFuture>
#include <QPromise>

namespace {

// Holds every login until the test opens the gate, so the screen can be
// looked at while the form is busy.
struct GatedMailServer : FakeMailServer {
    // While this is null, logins pass straight through to the base fake.
    std::shared_ptr<QPromise<void>> gate;
    // The request is taken by value, so it lives in the coroutine frame and survives the
    // suspension at the gate.
    QCoro::Task<TavriLoginResult> login(TavriLoginRequest request) override
    {
        if (gate) {
            QFuture<void> opened = gate->future();
            co_await opened;
        }
        // The base fake is reached only after the gate has opened. Until then it can neither
        // consume a queued answer nor report a result.
        auto answer = FakeMailServer::login(std::move(request));
        co_return co_await answer;
    }
};

} // namespace

TEST_F(FormsScreen, AccountFormQuickLoginAddsTheAccountAndKeepsThePasswordFromScreenReaders)
{
    start({1100, 900});
    // Nothing was restored before the start, and without an account the form opens with no click.
    ASSERT_TRUE(waitOpened(QStringLiteral("accountSheet")));
    screenshot(QStringLiteral("account-form-empty-light"));
    setDark(true);
    screenshot(QStringLiteral("account-form-empty-dark"));
    setDark(false);
    typeInto(QStringLiteral("accountEmailInput"), ana);
    typeInto(QStringLiteral("passwordInput"), QStringLiteral("s3gr3d0-forte"));

    const AccessibilityTree tree = readAccessibilityTree(window());
    // Adds the whole tree to the message of any check that fails from here to the end of the test.
    SCOPED_TRACE(tree.dump().toStdString());
    EXPECT_FALSE(tree.containsText(QStringLiteral("s3gr3d0-forte")));
    const auto password = tree.findByName(QStringLiteral("Senha"));
    // Stops the test if no such node exists, since the checks below dereference it.
    ASSERT_TRUE(password);
    EXPECT_TRUE(password->password);
    EXPECT_EQ(password->role, QAccessible::EditableText);
    // Value and content are two separate ways for a screen reader to get at the text, so both have
    // to be empty while the node still says it is a password field.
    EXPECT_TRUE(password->value.isEmpty());
    EXPECT_TRUE(password->content.isEmpty());
    EXPECT_TRUE(tree.findByName(QStringLiteral("Mostrar senha")));
    EXPECT_TRUE(tree.findByName(QStringLiteral("Entrar com conta Tavri")));
    EXPECT_FALSE(tree.containsText(QStringLiteral("verified_user")));

    screenshot(QStringLiteral("account-form-quick-light"));
    setDark(true);
    screenshot(QStringLiteral("account-form-quick-dark"));
    setDark(false);

    // Shown in clear, the text still stays out of the tree.
    click(QStringLiteral("passwordToggle"));
    // A tree is a snapshot, so it is read again after the toggle; the earlier one would still
    // describe the masked field.
    const AccessibilityTree revealed = readAccessibilityTree(window());
    EXPECT_FALSE(revealed.containsText(QStringLiteral("s3gr3d0-forte")));
    ASSERT_TRUE(revealed.findByName(QStringLiteral("Senha")));
    // Revealing the password changes what is painted and the name of the toggle, but the node
    // keeps its password flag.
    EXPECT_TRUE(revealed.findByName(QStringLiteral("Senha"))->password);
    EXPECT_TRUE(revealed.findByName(QStringLiteral("Ocultar senha")));

    TavriLoginResult result = successfulLogin(ana);
    result.password = QStringLiteral("s3gr3d0-forte");
    // The answer has to be queued before the click, because the login may ask for it at once.
    server->loginAnswers.push_back(result);
    click(QStringLiteral("quickLoginButton"));
    ASSERT_TRUE(waitClosed(QStringLiteral("accountSheet")));
    EXPECT_EQ(controller()->state().activeAccount, std::optional<QString>(ana));
    // One click must give exactly one login. The size is asserted because the call is indexed
    // next.
    ASSERT_EQ(server->loginCalls.size(), 1);
    EXPECT_EQ(server->loginCalls[0].password, QStringLiteral("s3gr3d0-forte"));
    EXPECT_EQ(snackText(), QStringLiteral("Conta ") + ana + QStringLiteral(" adicionada com sucesso."));
}

TEST_F(FormsScreen, AccountFormManualSectionSuggestsServersAndTheSecurityPickRewritesThePort)
{
    start({1100, 1000});
    ASSERT_TRUE(waitOpened(QStringLiteral("accountSheet")));
    typeInto(QStringLiteral("accountEmailInput"), QStringLiteral("ana@Exemplo.com"));
    click(QStringLiteral("manualSection"));
    ASSERT_TRUE(waitFor(QStringLiteral("imapHostInput")));
    EXPECT_EQ(textOf(QStringLiteral("imapHostInput")), QStringLiteral("mail.exemplo.com"));
    EXPECT_EQ(textOf(QStringLiteral("smtpHostInput")), QStringLiteral("mail.exemplo.com"));

    // Type another SMTP port, then pick STARTTLS and SSL/TLS again.
    QQuickItem *port = item(QStringLiteral("smtpPortInput"));
    ASSERT_NE(port, nullptr);
    // The suggested port is removed through the property first, so that typing starts from an
    // empty field.
    port->setProperty("text", QString());
    typeInto(QStringLiteral("smtpPortInput"), QStringLiteral("2525"));
    QObject *security = find(QStringLiteral("smtpSecurity"));
    ASSERT_NE(security, nullptr);
    // Emits the selector's signal directly with index 1, which is what a pick from the list would
    // send, without opening the list.
    QMetaObject::invokeMethod(security, "activated", Q_ARG(int, 1));
    EXPECT_EQ(textOf(QStringLiteral("smtpPortInput")), QStringLiteral("587"));
    typeInto(QStringLiteral("smtpPortInput"), QStringLiteral("9"));
    // Index 1 is already selected, so the index does not change. The port is still rewritten,
    // which holds only if the form reacts to the pick itself and not to a change of index.
    QMetaObject::invokeMethod(security, "activated", Q_ARG(int, 1));  // the same choice
    EXPECT_EQ(textOf(QStringLiteral("smtpPortInput")), QStringLiteral("587"));

    // A wrong port is reported in the error box.
    typeInto(QStringLiteral("imapPortInput"), QStringLiteral("x"));
    typeInto(QStringLiteral("passwordInput"), QStringLiteral("segredo"));
    click(QStringLiteral("manualLoginButton"));
    EXPECT_TRUE(waitFor(QStringLiteral("accountError")));
    EXPECT_EQ(find(QStringLiteral("accountError"))->property("text").toString(),
              QStringLiteral("Informe portas IMAP e SMTP válidas."));
    screenshot(QStringLiteral("account-form-manual-light"));
    setDark(true);
    screenshot(QStringLiteral("account-form-manual-dark"));
}

TEST_F(FormsScreen, AccountFormBusyShowsBothLabelsKeepsEyeAndCloseUsableAndAddsNothingAfterClosing)
{
    auto gated = std::make_shared<GatedMailServer>();
    gated->gate = std::make_shared<QPromise<void>>();
    // The promise is started but not finished, so whoever awaits its future stays suspended until
    // finish() is called.
    gated->gate->start();
    gated->loginAnswers.push_back(successfulLogin(ana));
    // The gated server must be in place before start(), which builds the session with whatever
    // server is set at that moment.
    server = gated;
    start({1100, 1000});
    ASSERT_TRUE(waitOpened(QStringLiteral("accountSheet")));
    typeInto(QStringLiteral("accountEmailInput"), ana);
    typeInto(QStringLiteral("passwordInput"), QStringLiteral("segredo"));
    click(QStringLiteral("manualSection"));

    // Only the quick login is clicked, but the form has a single busy state: both buttons change
    // their label and both are disabled.
    click(QStringLiteral("quickLoginButton"));
    EXPECT_EQ(textOf(QStringLiteral("quickLoginButton")), QStringLiteral("Verificando..."));
    EXPECT_EQ(textOf(QStringLiteral("manualLoginButton")), QStringLiteral("Testando servidores..."));
    EXPECT_FALSE(item(QStringLiteral("quickLoginButton"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("manualLoginButton"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("passwordInput"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("accountEmailInput"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("smtpSecurity"))->isEnabled());
    // The eye and the close button are the two exceptions to the lock, so the user can still check
    // the password or leave while the server does not answer.
    EXPECT_TRUE(item(QStringLiteral("passwordToggle"))->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("accountFormClose"))->isEnabled());
    click(QStringLiteral("passwordToggle"));
    EXPECT_EQ(find(QStringLiteral("passwordToggle"))->property("tip").toString(), QStringLiteral("Ocultar senha"));
    screenshot(QStringLiteral("account-form-busy-light"));
    setDark(true);
    screenshot(QStringLiteral("account-form-busy-dark"));
    setDark(false);

    // Closes the sheet while the login is still held at the gate, so its result arrives with no
    // form left to receive it.
    click(QStringLiteral("accountFormClose"));
    ASSERT_TRUE(waitClosed(QStringLiteral("accountSheet")));
    gated->gate->finish();  // the login succeeds after the sheet closed
    // Shows that the login really went on after the gate opened; otherwise the empty account list
    // below would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated->loginCalls.size() == 1; }, 3000));
    // There is no event to wait for when nothing should happen, so the event loop runs for a short
    // while to let a late account or message appear.
    QTest::qWait(200);
    EXPECT_TRUE(controller()->state().accounts.isEmpty());
    EXPECT_EQ(find(QStringLiteral("snackBarText")), nullptr);
}

TEST_F(FormsScreen, AccountManagerListsAccountsAndItsDialogsChangeTheSettings)
{
    // No active account is named, so the first one becomes active, as row 0 shows below.
    restoreWith({ana, QStringLiteral("bruno@empresa.com"), QStringLiteral("élise@exemplo.fr")}, {});
    start({1100, 900});
    home()->manageAccounts();
    ASSERT_TRUE(waitOpened(QStringLiteral("accountManagerSheet")));
    // Rows are numbered from 0, so this is the last of the three; waiting for it makes sure the
    // list is built before its rows are read.
    ASSERT_TRUE(waitFor(QStringLiteral("accountRow2")));
    EXPECT_EQ(find(QStringLiteral("accountRow0"))->property("subtitle").toString(), QStringLiteral("Conta ativa"));
    EXPECT_EQ(find(QStringLiteral("accountRow2"))->property("initial").toString(), QStringLiteral("É"));
    screenshot(QStringLiteral("account-manager-light"));
    setDark(true);
    screenshot(QStringLiteral("account-manager-dark"));

    click(QStringLiteral("cacheTile"));
    ASSERT_TRUE(waitOpened(QStringLiteral("cacheDirectoryDialog")));
    screenshot(QStringLiteral("cache-dialog-dark"));
    setDark(false);
    screenshot(QStringLiteral("cache-dialog-light"));
    // Set before the click, because the picker fake answers as soon as it is asked.
    picker->directoryAnswers = {QStringLiteral("/home/ana/cache-tavrimail")};
    click(QStringLiteral("cacheSelectFolder"));
    // The choice is saved asynchronously. The wait also guards the dereference of the optional
    // below.
    ASSERT_TRUE(QTest::qWaitFor([this] { return controller()->state().cacheDirectory.has_value(); }, 3000));
    EXPECT_EQ(picker->directoryRequests.last().second, QStringLiteral("Selecionar"));
    EXPECT_EQ(*controller()->state().cacheDirectory, QStringLiteral("/home/ana/cache-tavrimail"));
    // Choosing a folder leaves the manager open, unlike choosing a period further down.
    EXPECT_TRUE(find(QStringLiteral("accountManagerSheet"), false)->property("visible").toBool());

    click(QStringLiteral("syncPeriodTile"));
    ASSERT_TRUE(waitOpened(QStringLiteral("syncPeriodDialog")));
    screenshot(QStringLiteral("sync-period-dialog-light"));
    setDark(true);
    screenshot(QStringLiteral("sync-period-dialog-dark"));
    setDark(false);
    // Logins may have happened since the start, so the test compares with the count taken just
    // before the click instead of a fixed number.
    const qsizetype loginsBefore = server->loginCalls.size();
    click(QStringLiteral("syncPeriodOption0"));  // the current period again
    // Picking a period closes the manager as well as the dialog on top of it.
    ASSERT_TRUE(waitClosed(QStringLiteral("accountManagerSheet")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->loginCalls.size() > loginsBefore; }, 3000));
}

TEST_F(FormsScreen, AccountManagerListStopsGrowingAt360AndAddingClosesItBeforeTheForm)
{
    QStringList accounts;
    // Twelve rows need more height than the list may take, so both the limit and the scrolling
    // come into play.
    for (int i = 0; i < 12; ++i) accounts.append(QStringLiteral("conta%1@exemplo.com").arg(i));
    restoreWith(accounts, {});
    start({1100, 1000});
    home()->manageAccounts();
    ASSERT_TRUE(waitOpened(QStringLiteral("accountManagerSheet")));
    QQuickItem *list = item(QStringLiteral("accountList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->height(), 360);
    // Beyond the limit the list has to scroll, or the last accounts could not be reached.
    EXPECT_TRUE(list->property("interactive").toBool());

    click(QStringLiteral("addAnotherAccount"));
    // The order of the two waits is part of the check: first the manager goes, then the form
    // comes.
    ASSERT_TRUE(waitClosed(QStringLiteral("accountManagerSheet")));
    ASSERT_TRUE(waitOpened(QStringLiteral("accountSheet")));
    // The form is for a new account, so it must not carry over an address from the list.
    EXPECT_EQ(textOf(QStringLiteral("accountEmailInput")), QString());
}
