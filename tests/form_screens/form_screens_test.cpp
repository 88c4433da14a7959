// The account form, the composer and the account manager in the real
// window: their main paths, what assistive technologies are told about the
// password, and screenshots of each in light and dark.

#include "accessibility_tree.h"
#include "forms/form_fakes.h"
#include "home_screen_harness.h"
#include "screens/forms/forms_hub.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QPromise>

#include <functional>

namespace {

// Holds every login until the test opens the gate, so the screen can be
// looked at while the form is busy.
struct GatedMailServer : FakeMailServer {
    // Left null, logins pass straight through. When set, the test must call start() on the promise
    // before the login and finish() to release it.
    std::shared_ptr<QPromise<void>> gate;
    // The request is taken by value so that it lives in the coroutine's own frame and is still
    // valid when the login resumes after the gate.
    QCoro::Task<TavriLoginResult> login(TavriLoginRequest request) override
    {
        if (gate) {
            QFuture<void> opened = gate->future();
            co_await opened;
        }
        // The base class is called after the wait, so a held login is not yet in loginCalls. The
        // qualified name matters: a plain login() would dispatch back to this override and
        // recurse.
        auto answer = FakeMailServer::login(std::move(request));
        co_return co_await answer;
    }
};

// Holds every send until the test opens the gate.
struct GatedMailSender : FakeMailSender {
    // Works like the gate of the server above: null means no waiting, and once finished it lets
    // later sends through as well.
    std::shared_ptr<QPromise<void>> gate;
    QCoro::Task<MailSendResult> send(OutgoingMailDraft draft, QString email, QString password,
                                     TavriAccountSettings settings) override
    {
        if (gate) {
            QFuture<void> opened = gate->future();
            co_await opened;
        }
        // Reached after the gate opens, so sends stays empty while a message is held; the busy
        // composer test relies on that.
        auto answer = FakeMailSender::send(std::move(draft), std::move(email), std::move(password), std::move(settings));
        co_return co_await answer;
    }
};

const QString ana = QStringLiteral("ana.souza@exemplo.com.br");

// Fixture for the form tests. A test prepares its fakes and stored accounts first and then calls
// start(); with no accounts restored, the account form opens by itself.
class FormsScreen : public HomeScreenTest {
protected:
    // The fixture keeps its own typed pointer to the picker it hands to the harness, so tests can
    // queue answers and read back the requests. SetUp runs before the test body, so the picker is
    // in place when start() is called.
    std::shared_ptr<FakeFilePicker> picker = std::make_shared<FakeFilePicker>();

    void SetUp() override { filePicker = picker; }

    // The click gives the field the focus that the typed keys need. Nothing here clears the field,
    // so a test that wants to replace text must empty it first.
    void typeInto(const QString &name, const QString &text)
    {
        click(name);
        typeText(text);
    }
    // A file to attach that exists (sending refuses missing ones).
    QString existingFile(const QString &name)
    {
        const QString path = attachmentFiles.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not
        // compile in a function that returns a QString. The file is left empty and is closed when
        // it goes out of scope.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
    void setDark(bool dark)
    {
        session->theme()->changeTheme(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        // Runs the event loop for a fixed 200 ms so the new colours are on screen before the next
        // screenshot.
        QTest::qWait(200);
    }
    QString snackText() const
    {
        // The snack bar appears after asynchronous work, so poll for up to 3 seconds. If it never
        // shows, the empty string makes the caller's comparison fail instead of reading a missing
        // item.
        return QTest::qWaitFor([this] { return find(QStringLiteral("snackBarText")) != nullptr; }, 3000)
            ? textOf(QStringLiteral("snackBarText"))
            : QString();
    }
};

} // namespace

// Reads the accessibility tree twice, with the password masked and then revealed, before logging
// in. The typed password must be missing from both trees and yet reach the server unchanged.
TEST_F(FormsScreen, AccountFormQuickLoginAddsTheAccountAndKeepsThePasswordFromScreenReaders)
{
    start({1100, 900});
    ASSERT_TRUE(waitOpened(QStringLiteral("accountSheet")));
    screenshot(QStringLiteral("account-form-empty-light"));
    setDark(true);
    screenshot(QStringLiteral("account-form-empty-dark"));
    setDark(false);
    typeInto(QStringLiteral("accountEmailInput"), ana);
    typeInto(QStringLiteral("passwordInput"), QStringLiteral("s3gr3d0-forte"));

    // Read after typing: on an empty field, the check that the password is absent would prove
    // nothing.
    const AccessibilityTree tree = readAccessibilityTree(window());
    // Stays in force until the test ends, so a later failure also prints this first tree, not the
    // one read after the password is revealed.
    SCOPED_TRACE(tree.dump().toStdString());
    EXPECT_FALSE(tree.containsText(QStringLiteral("s3gr3d0-forte")));
    const auto password = tree.findByName(QStringLiteral("Senha"));
    ASSERT_TRUE(password);
    // The field must be marked as a password and also expose nothing as value or content; the flag
    // alone would not show that the text is withheld.
    EXPECT_TRUE(password->password);
    EXPECT_EQ(password->role, QAccessible::EditableText);
    EXPECT_TRUE(password->value.isEmpty());
    EXPECT_TRUE(password->content.isEmpty());
    // The eye button is named after what a click will do, so this name changes to "Ocultar senha"
    // once the password is shown.
    EXPECT_TRUE(tree.findByName(QStringLiteral("Mostrar senha")));
    EXPECT_TRUE(tree.findByName(QStringLiteral("Entrar com conta Tavri")));
    // This is the name of a Material icon, which must not be read out as if it were words on the
    // screen.
    EXPECT_FALSE(tree.containsText(QStringLiteral("verified_user")));

    screenshot(QStringLiteral("account-form-quick-light"));
    setDark(true);
    screenshot(QStringLiteral("account-form-quick-dark"));
    setDark(false);

    // Shown in clear, the text still stays out of the tree.
    click(QStringLiteral("passwordToggle"));
    // A second read is needed because the first tree is a snapshot and does not follow the click.
    const AccessibilityTree revealed = readAccessibilityTree(window());
    EXPECT_FALSE(revealed.containsText(QStringLiteral("s3gr3d0-forte")));
    ASSERT_TRUE(revealed.findByName(QStringLiteral("Senha")));
    EXPECT_TRUE(revealed.findByName(QStringLiteral("Senha"))->password);
    EXPECT_TRUE(revealed.findByName(QStringLiteral("Ocultar senha")));

    TavriLoginResult result = successfulLogin(ana);
    result.password = QStringLiteral("s3gr3d0-forte");
    // The answer has to be queued before the click, since the fake server replies from this list.
    server->loginAnswers.push_back(result);
    click(QStringLiteral("quickLoginButton"));
    ASSERT_TRUE(waitClosed(QStringLiteral("accountSheet")));
    EXPECT_EQ(controller()->state().activeAccount, std::optional<QString>(ana));
    // ASSERT, so that a missing login ends the test here instead of indexing an empty list on the
    // next check.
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
    // Empties the suggested port first, so that 2525 is typed into a blank field rather than added
    // to the old number.
    port->setProperty("text", QString());
    typeInto(QStringLiteral("smtpPortInput"), QStringLiteral("2525"));
    QObject *security = find(QStringLiteral("smtpSecurity"));
    ASSERT_NE(security, nullptr);
    // Emits the selector's signal directly, without opening its list. Index 1 must replace the
    // typed 2525 with 587.
    QMetaObject::invokeMethod(security, "activated", Q_ARG(int, 1));
    EXPECT_EQ(textOf(QStringLiteral("smtpPortInput")), QStringLiteral("587"));
    typeInto(QStringLiteral("smtpPortInput"), QStringLiteral("9"));
    // Picking the entry that is already chosen must still reset the port. A handler tied to a
    // change of index would not run here and would leave the edited number in place.
    QMetaObject::invokeMethod(security, "activated", Q_ARG(int, 1));  // the same choice
    EXPECT_EQ(textOf(QStringLiteral("smtpPortInput")), QStringLiteral("587"));

    // A wrong port is reported in the error box.
    typeInto(QStringLiteral("imapPortInput"), QStringLiteral("x"));
    // With address, hosts and password filled in, the bad IMAP port is what remains for the form
    // to complain about.
    typeInto(QStringLiteral("passwordInput"), QStringLiteral("segredo"));
    click(QStringLiteral("manualLoginButton"));
    EXPECT_TRUE(waitFor(QStringLiteral("accountError")));
    EXPECT_EQ(find(QStringLiteral("accountError"))->property("text").toString(),
              QStringLiteral("Informe portas IMAP e SMTP válidas."));
    screenshot(QStringLiteral("account-form-manual-light"));
    setDark(true);
    screenshot(QStringLiteral("account-form-manual-dark"));
}

// Holds a login at the gate, checks the busy form, closes it, and then lets the login succeed. The
// late success must have no visible effect.
TEST_F(FormsScreen, AccountFormBusyShowsBothLabelsKeepsEyeAndCloseUsableAndAddsNothingAfterClosing)
{
    auto gated = std::make_shared<GatedMailServer>();
    gated->gate = std::make_shared<QPromise<void>>();
    gated->gate->start();
    // A successful answer is queued on purpose: with a failed login, the account list would be
    // empty at the end whether or not closing the form had worked.
    gated->loginAnswers.push_back(successfulLogin(ana));
    // Must come before start(), so that the program runs with the gated server from the beginning.
    server = gated;
    start({1100, 1000});
    ASSERT_TRUE(waitOpened(QStringLiteral("accountSheet")));
    typeInto(QStringLiteral("accountEmailInput"), ana);
    typeInto(QStringLiteral("passwordInput"), QStringLiteral("segredo"));
    // Opened before the login starts so that both login buttons are present; one click on the
    // quick one must change the label of both.
    click(QStringLiteral("manualSection"));

    click(QStringLiteral("quickLoginButton"));
    EXPECT_EQ(textOf(QStringLiteral("quickLoginButton")), QStringLiteral("Verificando..."));
    EXPECT_EQ(textOf(QStringLiteral("manualLoginButton")), QStringLiteral("Testando servidores..."));
    EXPECT_FALSE(item(QStringLiteral("quickLoginButton"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("manualLoginButton"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("passwordInput"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("accountEmailInput"))->isEnabled());
    EXPECT_FALSE(item(QStringLiteral("smtpSecurity"))->isEnabled());
    // The eye and the close button stay usable, so the user can check the password or give up
    // while the server is slow.
    EXPECT_TRUE(item(QStringLiteral("passwordToggle"))->isEnabled());
    EXPECT_TRUE(item(QStringLiteral("accountFormClose"))->isEnabled());
    click(QStringLiteral("passwordToggle"));
    EXPECT_EQ(find(QStringLiteral("passwordToggle"))->property("tip").toString(), QStringLiteral("Ocultar senha"));
    screenshot(QStringLiteral("account-form-busy-light"));
    setDark(true);
    screenshot(QStringLiteral("account-form-busy-dark"));
    setDark(false);

    click(QStringLiteral("accountFormClose"));
    ASSERT_TRUE(waitClosed(QStringLiteral("accountSheet")));
    gated->gate->finish();  // the login succeeds after the sheet closed
    // Waiting for the recorded call proves that the held login resumed, and the pause after it
    // gives the form time to react. Without both, the checks below could pass before anything had
    // happened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated->loginCalls.size() == 1; }, 3000));
    QTest::qWait(200);
    EXPECT_TRUE(controller()->state().accounts.isEmpty());
    EXPECT_EQ(find(QStringLiteral("snackBarText")), nullptr);
}

TEST_F(FormsScreen, ComposerWithAttachmentsSendsAndConfirms)
{
    // Stored accounts and messages are set up before start(). Having an account also keeps the
    // account form from opening over the home screen.
    restoreWith({ana}, {screenMessage(3, QStringLiteral("Carla Dias"), QStringLiteral("Proposta"),
                                      QStringLiteral("Segue a proposta revisada."))});
    start({1100, 900});
    click(QStringLiteral("composeButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
    typeInto(QStringLiteral("composerRecipientsInput"), QStringLiteral("carla@exemplo.com; bruno@exemplo.com"));
    typeInto(QStringLiteral("composerSubjectInput"), QStringLiteral("Relatório do trimestre"));
    typeInto(QStringLiteral("composerBody"), QStringLiteral("Olá, segue o relatório com os anexos."));
    const QString report = existingFile(QStringLiteral("relatorio-trimestral.pdf"));
    const QString chart = existingFile(QStringLiteral("grafico.png"));
    const QString costs = existingFile(QStringLiteral("planilha de custos.xlsx"));
    // The outer braces are the list of answers and the inner ones a single answer, so one click on
    // attach receives all three files.
    picker->fileAnswers = {{report, chart, costs}};
    click(QStringLiteral("composerAttach"));
    // Chips are numbered from 0, so the presence of chip 2 means that all three files have
    // arrived.
    ASSERT_TRUE(waitFor(QStringLiteral("attachmentChip2")));
    EXPECT_EQ(find(QStringLiteral("attachmentChip1"))->property("fileName").toString(), QStringLiteral("grafico.png"));
    screenshot(QStringLiteral("composer-attachments-light"));
    setDark(true);
    screenshot(QStringLiteral("composer-attachments-dark"));

    // Remove the middle file; a send error keeps everything in the sheet.
    QQuickItem *chip = item(QStringLiteral("attachmentChip1"));
    QQuickItem *remove = nullptr;
    // The remove buttons share one name, so the right one is found by its grandparent, the chip
    // itself. If the nesting in the chip changes, remove stays null and the ASSERT below reports
    // it.
    for (QQuickItem *child : findAll(QStringLiteral("attachmentRemove")))
        if (child->parentItem() && child->parentItem()->parentItem() == chip) remove = child;
    ASSERT_NE(remove, nullptr);
    click(remove);
    // The remaining chips are renumbered: with the middle of three gone, 0 and 1 are left and 2 is
    // the one that disappears.
    ASSERT_TRUE(waitGone(QStringLiteral("attachmentChip2")));

    sender->answer = {false, QStringLiteral("Não foi possível conectar ao servidor de envio.")};
    click(QStringLiteral("composerSend"));
    ASSERT_TRUE(waitFor(QStringLiteral("composerError")));
    EXPECT_EQ(textOf(QStringLiteral("composerError")), QStringLiteral("Não foi possível conectar ao servidor de envio."));
    EXPECT_EQ(textOf(QStringLiteral("composerSubjectInput")), QStringLiteral("Relatório do trimestre"));
    EXPECT_TRUE(item(QStringLiteral("composerSend"))->isEnabled());

    sender->answer = {true, QStringLiteral("Email enviado com sucesso.")};
    click(QStringLiteral("composerSend"));
    ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet")));
    EXPECT_EQ(snackText(), QStringLiteral("Email enviado com sucesso."));
    // The failed attempt counts too, so index 1 is the retry. It must carry the first and third
    // files in their original order, without the removed one.
    ASSERT_EQ(sender->sends.size(), 2);
    EXPECT_EQ(sender->sends[1].draft.attachmentPaths,
              (QStringList{report, costs}));
    // The sent copy is expected at the front of the list, ahead of the message from Carla that was
    // restored at the start.
    EXPECT_EQ(controller()->state().messages.first()->folder, FolderNames::sent);
}

TEST_F(FormsScreen, ReplyFromTheReaderOpensTheComposerAnsweringTheShownMessage)
{
    restoreWith({ana}, {screenMessage(3, QStringLiteral("Carla Dias"), QStringLiteral("Proposta"),
                                      QStringLiteral("Segue a proposta revisada."))});
    start({1100, 900});
    // Opening the row selects the message that both ways of replying will answer.
    home()->openRow(0);
    // The reader's "Responder", then the same through Forms; a new message
    // in between starts empty.
    const std::function<void()> ways[] = {[this] { click(QStringLiteral("readerReply")); },
                                          [this] { session->forms()->replyToSelectedMessage(); }};
    for (const auto &reply : ways) {
        reply();
        ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
        // The reply goes to the sender's address, which the helper makes from the message number
        // 3, and not to the display name.
        EXPECT_EQ(textOf(QStringLiteral("composerRecipientsInput")), QStringLiteral("m3@example.com"));
        EXPECT_EQ(textOf(QStringLiteral("composerSubjectInput")), QStringLiteral("Re: Proposta"));
        EXPECT_EQ(textOf(QStringLiteral("composerBody")), QString());
        click(QStringLiteral("composerClose"));
        ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet")));

        // The message is still open in the reader here, so empty fields show that neither the
        // selection nor the previous reply leaks into a new message.
        click(QStringLiteral("composeButton"));
        ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
        EXPECT_EQ(textOf(QStringLiteral("composerRecipientsInput")), QString());
        EXPECT_EQ(textOf(QStringLiteral("composerSubjectInput")), QString());
        click(QStringLiteral("composerClose"));
        ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet")));
    }
}

TEST_F(FormsScreen, AccountManagerListsAccountsAndItsDialogsChangeTheSettings)
{
    // The first account is the active one. The accented third address checks that its initial is
    // put in upper case beyond plain ASCII, from "é" to "É".
    restoreWith({ana, QStringLiteral("bruno@empresa.com"), QStringLiteral("élise@exemplo.fr")}, {});
    start({1100, 900});
    home()->manageAccounts();
    ASSERT_TRUE(waitOpened(QStringLiteral("accountManagerSheet")));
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
    picker->directoryAnswers = {QStringLiteral("/home/ana/cache-tavrimail")};
    click(QStringLiteral("cacheSelectFolder"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return controller()->state().cacheDirectory.has_value(); }, 3000));
    EXPECT_EQ(picker->directoryRequests.last().second, QStringLiteral("Selecionar"));
    EXPECT_EQ(*controller()->state().cacheDirectory, QStringLiteral("/home/ana/cache-tavrimail"));
    // Choosing a folder leaves the manager open, unlike choosing a sync period below, which closes
    // it.
    EXPECT_TRUE(find(QStringLiteral("accountManagerSheet"), false)->property("visible").toBool());

    click(QStringLiteral("syncPeriodTile"));
    ASSERT_TRUE(waitOpened(QStringLiteral("syncPeriodDialog")));
    screenshot(QStringLiteral("sync-period-dialog-light"));
    setDark(true);
    screenshot(QStringLiteral("sync-period-dialog-dark"));
    setDark(false);
    // Counted just before the click, so that logins made earlier cannot satisfy the check at the
    // end.
    const qsizetype loginsBefore = server->loginCalls.size();
    // Choosing the period already in use is not ignored: it still closes the manager and makes the
    // program log in again.
    click(QStringLiteral("syncPeriodOption0"));  // the current period again
    ASSERT_TRUE(waitClosed(QStringLiteral("accountManagerSheet")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server->loginCalls.size() > loginsBefore; }, 3000));
}

TEST_F(FormsScreen, AccountManagerListStopsGrowingAt360AndAddingClosesItBeforeTheForm)
{
    QStringList accounts;
    // Twelve rows overflow the 360 limit as soon as a row is taller than 30, so the list has to
    // scroll.
    for (int i = 0; i < 12; ++i) accounts.append(QStringLiteral("conta%1@exemplo.com").arg(i));
    restoreWith(accounts, {});
    start({1100, 1000});
    home()->manageAccounts();
    ASSERT_TRUE(waitOpened(QStringLiteral("accountManagerSheet")));
    QQuickItem *list = item(QStringLiteral("accountList"));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->height(), 360);
    EXPECT_TRUE(list->property("interactive").toBool());

    click(QStringLiteral("addAnotherAccount"));
    // The manager has to be gone before the form is awaited, and the form must open with an empty
    // address rather than one of the listed accounts.
    ASSERT_TRUE(waitClosed(QStringLiteral("accountManagerSheet")));
    ASSERT_TRUE(waitOpened(QStringLiteral("accountSheet")));
    EXPECT_EQ(textOf(QStringLiteral("accountEmailInput")), QString());
}

TEST_F(FormsScreen, ComposerWhileSendingShowsEnviandoAndLocksItsControls)
{
    auto gated = std::make_shared<GatedMailSender>();
    gated->gate = std::make_shared<QPromise<void>>();
    gated->gate->start();
    // Set before start(), like the gated server, so that the composer sends through it.
    sender = gated;
    restoreWith({ana}, {});
    start({1100, 900});
    click(QStringLiteral("composeButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("composerSheet")));
    EXPECT_EQ(textOf(QStringLiteral("composerSend")), QStringLiteral("Enviar"));
    screenshot(QStringLiteral("composer-empty-light"));
    setDark(true);
    screenshot(QStringLiteral("composer-empty-dark"));
    setDark(false);

    typeInto(QStringLiteral("composerRecipientsInput"), QStringLiteral("carla@exemplo.com"));
    typeInto(QStringLiteral("composerBody"), QStringLiteral("Até amanhã."));
    picker->fileAnswers = {{existingFile(QStringLiteral("ata.pdf"))}};
    click(QStringLiteral("composerAttach"));
    ASSERT_TRUE(waitFor(QStringLiteral("attachmentChip0")));
    click(QStringLiteral("composerSend"));
    // The label shows that sending has begun, while the empty list shows that the message is still
    // held at the gate.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gated->sends.isEmpty() && textOf(QStringLiteral("composerSend")) == QStringLiteral("Enviando..."); }, 3000));
    for (const char *name : {"composerSend", "composerAttach", "composerClose", "composerRecipientsInput",
                             "composerSubjectInput", "composerBody"})
        EXPECT_FALSE(item(QString::fromLatin1(name))->isEnabled()) << name;
    // The remove buttons are taken away while sending, not merely disabled like the controls
    // above.
    EXPECT_TRUE(findAll(QStringLiteral("attachmentRemove")).isEmpty());
    screenshot(QStringLiteral("composer-sending-light"));
    setDark(true);
    screenshot(QStringLiteral("composer-sending-dark"));
    setDark(false);

    // Releases the held send. No answer was set in this test, so the success text below is the
    // fake sender's default.
    gated->gate->finish();
    ASSERT_TRUE(waitClosed(QStringLiteral("composerSheet")));
    ASSERT_EQ(gated->sends.size(), 1);
    EXPECT_EQ(snackText(), QStringLiteral("Email enviado com sucesso."));
}
