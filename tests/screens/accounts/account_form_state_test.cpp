// The account form's state: server suggestions, the port rules, the SMTP
// security pick, the checks and texts of both ways in, busy state, and what
// a login that ends after the sheet closed does (nothing).

#include "harness/form_fakes.h"
#include "screens/accounts/account_form_state.h"

#include <gtest/gtest.h>

namespace {

const QString ana = QStringLiteral("ana@exemplo.com.br");

// Tests can rebuild the form as often as they need, but the harness and closeRequests live through
// the whole test: server calls, snacks and close requests add up over all forms built in it.
struct FormFixture : ::testing::Test {
    FormHarness h;
    std::unique_ptr<AccountFormState> form;
    int closeRequests = 0;

    void SetUp() override
    {
        h.restoreAccounts({});
        makeForm(std::nullopt);
    }
    // Replaces the form; the new one is constructed before the old one is destroyed. The
    // connection goes with its form, while the counter carries on.
    void makeForm(std::optional<QString> initialEmail)
    {
        form = std::make_unique<AccountFormState>(h.services(), initialEmail);
        QObject::connect(form.get(), &AccountFormState::closeRequested, [this] { ++closeRequests; });
    }
    void fillManual(QString email = ana, QString password = QStringLiteral("segredo"))
    {
        form->setEmail(email);
        form->setPassword(password);
        form->setManualExpanded(true);
    }
};

} // namespace

// Spaces around the number are ignored, but not inside it: " 465 " gives 465, "9 93" gives
// nothing. 1 and 65535 are the accepted ends, 0 and 65536 their first neighbours outside. The
// twenty nines exceed even a 64-bit integer, so an overflow has to come back as no port instead of
// a wrapped number.
TEST(PortText, AcceptsIntegersFrom1To65535Only)
{
    const struct {
        const char *text;
        std::optional<int> port;
    } cases[] = {
        {"993", 993},   {" 465 ", 465}, {"1", 1},         {"65535", 65535},     {"0", std::nullopt},
        {"65536", std::nullopt},        {"", std::nullopt}, {"abc", std::nullopt}, {"9 93", std::nullopt},
        {"-1", std::nullopt},           {"99999999999999999999", std::nullopt},   {"1.5", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parsePortText(QString::fromUtf8(c.text)), c.port) << c.text;
}

// The starting port and security belong together: 465 goes with SSL. A prefilled address is kept
// as given, capitals included.
TEST_F(FormFixture, StartsWithTheDefaultsAndThePrefilledAddress)
{
    EXPECT_EQ(form->email(), QString());
    EXPECT_EQ(form->imapPort(), QStringLiteral("993"));
    EXPECT_EQ(form->smtpPort(), QStringLiteral("465"));
    EXPECT_TRUE(form->smtpUseSsl());
    EXPECT_FALSE(form->busy());
    EXPECT_FALSE(form->hasError());
    EXPECT_FALSE(form->manualExpanded());
    EXPECT_EQ(form->passwordToggleTip(), QStringLiteral("Mostrar senha"));

    makeForm(QStringLiteral("Bruno@Example.com"));
    EXPECT_EQ(form->email(), QStringLiteral("Bruno@Example.com"));
}

TEST_F(FormFixture, ExpandingTheManualSectionSuggestsOnlyEmptyServerFields)
{
    const struct {
        const char *email;
        const char *imapBefore;
        const char *smtpBefore;
        const char *imapAfter;
        const char *smtpAfter;
    } cases[] = {
        {" Ana@Exemplo.COM.br ", "", "", "mail.exemplo.com.br", "mail.exemplo.com.br"},
        {"ana@exemplo.com", "imap.outro.com", "  ", "imap.outro.com", "mail.exemplo.com"},
        {"sem-arroba", "", "", "", ""},
        {"a@b@c", "", "", "", ""},
        {"ana@ ", "", "", "", ""},
    };
    for (const auto &c : cases) {
        // A new form per row starts collapsed, so setManualExpanded(true) is a real change and
        // nothing is left from the row before.
        makeForm(std::nullopt);
        form->setEmail(QString::fromUtf8(c.email));
        form->setImapHost(QString::fromUtf8(c.imapBefore));
        form->setSmtpHost(QString::fromUtf8(c.smtpBefore));
        form->setManualExpanded(true);
        EXPECT_EQ(form->imapHost(), QString::fromUtf8(c.imapAfter)) << c.email;
        EXPECT_EQ(form->smtpHost(), QString::fromUtf8(c.smtpAfter)) << c.email;
    }
}

// Index 0 is SSL on port 465, index 1 is no SSL on port 587. The port must follow the pick itself
// and not a change of smtpUseSsl, or picking the shown choice again would leave 10025 in place.
TEST_F(FormFixture, EverySmtpSecurityPickRewritesThePortAlsoForTheSameChoice)
{
    form->setSmtpPort(QStringLiteral("2525"));
    form->pickSmtpSecurity(1);
    EXPECT_FALSE(form->smtpUseSsl());
    EXPECT_EQ(form->smtpPort(), QStringLiteral("587"));

    form->setSmtpPort(QStringLiteral("10025"));
    form->pickSmtpSecurity(1);  // the choice already shown
    EXPECT_EQ(form->smtpPort(), QStringLiteral("587"));

    form->pickSmtpSecurity(0);
    EXPECT_TRUE(form->smtpUseSsl());
    EXPECT_EQ(form->smtpSecurityIndex(), 0);
    EXPECT_EQ(form->smtpPort(), QStringLiteral("465"));
    form->setSmtpPort(QStringLiteral("1"));
    form->pickSmtpSecurity(0);
    EXPECT_EQ(form->smtpPort(), QStringLiteral("465"));
}

// The two ways check differently. The quick one wants a non-blank address and a password; the
// manual one also refuses an address such as ana@exemplo, whose domain has no dot, and then wants
// both ports between 1 and 65535. An empty port is an error, not a request for the default.
TEST_F(FormFixture, InputErrorsStopBeforeAnyServerIsAsked)
{
    const struct {
        bool manual;
        const char *email;
        const char *password;
        const char *imapPort;
        const char *smtpPort;
        const char *error;
    } cases[] = {
        {false, "", "segredo", "993", "465", "Informe o email e a senha para continuar."},
        {false, "  ", "segredo", "993", "465", "Informe o email e a senha para continuar."},
        {false, "ana@exemplo.com", "", "993", "465", "Informe o email e a senha para continuar."},
        {true, "ana@exemplo", "segredo", "993", "465", "Informe um email válido e a senha da conta."},
        {true, "ana@exemplo.com", "", "993", "465", "Informe um email válido e a senha da conta."},
        // The address is checked before the ports.
        {true, "ana", "segredo", "0", "465", "Informe um email válido e a senha da conta."},
        {true, "ana@exemplo.com", "segredo", "0", "465", "Informe portas IMAP e SMTP válidas."},
        {true, "ana@exemplo.com", "segredo", "993", "65536", "Informe portas IMAP e SMTP válidas."},
        {true, "ana@exemplo.com", "segredo", "imap", "465", "Informe portas IMAP e SMTP válidas."},
        {true, "ana@exemplo.com", "segredo", "", "465", "Informe portas IMAP e SMTP válidas."},
    };
    for (const auto &c : cases) {
        makeForm(std::nullopt);
        form->setEmail(QString::fromUtf8(c.email));
        form->setPassword(QString::fromUtf8(c.password));
        form->setImapPort(QString::fromUtf8(c.imapPort));
        form->setSmtpPort(QString::fromUtf8(c.smtpPort));
        if (c.manual) form->loginManualAccount();
        else form->loginTavriAccount();
        EXPECT_EQ(form->errorText(), QString::fromUtf8(c.error)) << c.email << " " << c.imapPort;
        EXPECT_FALSE(form->busy());
        // What was typed stays.
        EXPECT_EQ(form->email(), QString::fromUtf8(c.email));
        EXPECT_EQ(form->imapPort(), QString::fromUtf8(c.imapPort));
    }
    // Checked once after the loop: the harness is shared by the rows, so a call from any of them
    // would show here.
    EXPECT_TRUE(h.server->loginCalls.isEmpty());
    EXPECT_TRUE(h.smtpCheck->checks.isEmpty());
}

// Only the address is trimmed: spaces can be part of a password, so it goes out untouched. An
// address with no dot in its domain, which the manual way refuses, is passed on here, and the
// server's refusal becomes the error text.
TEST_F(FormFixture, QuickLoginAcceptsAnyNonEmptyAddressAndReportsTheServersAnswer)
{
    h.server->loginAnswers.push_back(FakeMailServer::failure(QStringLiteral("Email ou senha inválidos.")));
    form->setEmail(QStringLiteral("  semponto@host "));
    form->setPassword(QStringLiteral(" com espaços "));
    form->loginTavriAccount();

    ASSERT_EQ(h.server->loginCalls.size(), 1);
    EXPECT_EQ(h.server->loginCalls[0].email, QStringLiteral("semponto@host"));
    EXPECT_EQ(h.server->loginCalls[0].password, QStringLiteral(" com espaços "));  // as typed
    EXPECT_EQ(h.server->loginCalls[0].syncPeriodDays, std::optional<int>(7));
    EXPECT_EQ(h.server->loginCalls[0].settings, TavriAccountSettings{});
    EXPECT_EQ(form->errorText(), QStringLiteral("Email ou senha inválidos."));
    EXPECT_FALSE(form->busy());
    EXPECT_TRUE(h.state().accounts.isEmpty());
    EXPECT_EQ(closeRequests, 0);
}

// The busy state is checked from inside the login, through the duringLogin hook, because the login
// has already ended by the time its call returns.
TEST_F(FormFixture, BothBusyLabelsShowWhicheverWayIsRunning)
{
    for (const bool manual : {false, true}) {
        makeForm(std::nullopt);
        fillManual();
        h.server->loginAnswers.push_back(FakeMailServer::failure(QStringLiteral("recusado")));
        // Proves that the hook ran; otherwise a login that skipped it would pass with none of the
        // checks inside made.
        bool seenBusy = false;
        h.server->duringLogin.push_back([&] {
            seenBusy = true;
            EXPECT_TRUE(form->busy());
            EXPECT_FALSE(form->hasError());
            EXPECT_EQ(form->quickLoginLabel(), QStringLiteral("Verificando..."));
            EXPECT_EQ(form->manualLoginLabel(), QStringLiteral("Testando servidores..."));
            // A second press while busy starts nothing.
            form->loginTavriAccount();
            form->loginManualAccount();
            // The eye stays usable; the security drop-down does not.
            form->togglePasswordVisible();
            form->pickSmtpSecurity(1);
        });
        if (manual) form->loginManualAccount();
        else form->loginTavriAccount();
        EXPECT_TRUE(seenBusy);
        EXPECT_FALSE(form->busy());
        EXPECT_TRUE(form->showPassword());
        EXPECT_EQ(form->passwordToggleTip(), QStringLiteral("Ocultar senha"));
        // 465 is the untouched default; had the pick during the login counted, 587 would stand
        // here.
        EXPECT_EQ(form->smtpPort(), QStringLiteral("465"));
        EXPECT_EQ(form->quickLoginLabel(), QStringLiteral("Entrar com conta Tavri"));
        EXPECT_EQ(form->manualLoginLabel(), QStringLiteral("Testar e adicionar conta"));
    }
    // Two rounds with one login each; the two extra presses inside each hook would raise the count
    // if they got through.
    EXPECT_EQ(h.server->loginCalls.size(), 2);
}

// Address, host and ports are cleaned up on the way out: " 1993 " is sent as 1993. The address
// keeps its capitals, while the SMTP host suggested from it is in lower case. The login and the
// SMTP check must receive the same settings.
TEST_F(FormFixture, ManualLoginSendsTheTypedSettingsThenChecksSmtpAndAddsTheAccount)
{
    fillManual(QStringLiteral(" Ana@Exemplo.com.br "));
    form->setImapHost(QStringLiteral("  imap.exemplo.com.br "));
    form->setImapPort(QStringLiteral(" 1993 "));
    // fillManual() has already put mail.exemplo.com.br here; clearing it after the expansion
    // leaves the field empty until the login fills it again.
    form->setSmtpHost(QString());
    form->pickSmtpSecurity(1);
    h.server->loginAnswers.push_back(successfulLogin(QStringLiteral("Ana@Exemplo.com.br"), {fetchedMessage(4)}));
    form->loginManualAccount();

    TavriAccountSettings expected;
    expected.incomingHost = QStringLiteral("imap.exemplo.com.br");
    expected.incomingPort = 1993;
    expected.smtpHost = QStringLiteral("mail.exemplo.com.br");  // suggested again before the login
    expected.smtpPort = 587;
    expected.smtpUseSsl = false;
    ASSERT_EQ(h.server->loginCalls.size(), 1);
    EXPECT_EQ(h.server->loginCalls[0].email, QStringLiteral("Ana@Exemplo.com.br"));
    EXPECT_EQ(h.server->loginCalls[0].settings, expected);
    EXPECT_EQ(h.server->loginCalls[0].syncPeriodDays, std::optional<int>(7));
    ASSERT_EQ(h.smtpCheck->checks.size(), 1);
    EXPECT_EQ(h.smtpCheck->checks[0].email, QStringLiteral("Ana@Exemplo.com.br"));
    EXPECT_EQ(h.smtpCheck->checks[0].password, QStringLiteral("segredo"));
    EXPECT_EQ(h.smtpCheck->checks[0].settings, expected);

    EXPECT_EQ(h.state().accounts, QStringList{QStringLiteral("Ana@Exemplo.com.br")});
    // The one message that came with the login answer is stored along with the account.
    EXPECT_EQ(h.state().messages.size(), 1);
    EXPECT_EQ(closeRequests, 1);
    EXPECT_EQ(h.screen.snackTexts(), QStringList{QStringLiteral("Conta Ana@Exemplo.com.br adicionada com sucesso.")});
    EXPECT_EQ(h.screen.snacks.last().entry, HomeScreen::SnackEntry::hideCurrentFirst);
}

// The IMAP step comes first and its failure ends the attempt, with "IMAP: " put before the
// message; a refusal from the SMTP step is shown as it came.
TEST_F(FormFixture, ServerFailuresOfTheManualWayAreShownWithTheirPrefixes)
{
    const struct {
        bool imapFails;
        const char *expected;
    } cases[] = {
        {true, "IMAP: Não foi possível conectar ao servidor IMAP."},
        {false, "O servidor recusou o envio ou as credenciais SMTP."},
    };
    for (const auto &c : cases) {
        makeForm(std::nullopt);
        fillManual();
        // The fake outlives the forms, so its record is emptied to count the checks of this row
        // alone.
        h.smtpCheck->checks.clear();
        h.server->loginAnswers.push_back(c.imapFails
            ? FakeMailServer::failure(QStringLiteral("Não foi possível conectar ao servidor IMAP."))
            : successfulLogin(ana));
        // Set in both rows; in the first it must stay unused, because the IMAP failure comes
        // earlier.
        h.smtpCheck->checkAnswer = {false, QStringLiteral("O servidor recusou o envio ou as credenciais SMTP.")};
        form->loginManualAccount();
        EXPECT_EQ(form->errorText(), QString::fromUtf8(c.expected));
        EXPECT_EQ(h.smtpCheck->checks.size(), c.imapFails ? 0 : 1);
        EXPECT_FALSE(form->busy());
        EXPECT_EQ(form->password(), QStringLiteral("segredo"));
    }
    // Holds for the second row too, where the IMAP login itself had succeeded.
    EXPECT_TRUE(h.state().accounts.isEmpty());
    EXPECT_EQ(closeRequests, 0);
    EXPECT_TRUE(h.screen.snacks.isEmpty());
}

TEST_F(FormFixture, QuickLoginSuccessAddsTheAccountClosesTheSheetAndConfirms)
{
    form->setEmail(QStringLiteral("ana@exemplo.com.br"));
    form->setPassword(QStringLiteral("segredo"));
    h.server->loginAnswers.push_back(successfulLogin(QStringLiteral("ana@exemplo.com.br")));
    form->loginTavriAccount();
    EXPECT_EQ(h.state().activeAccount, std::optional<QString>(QStringLiteral("ana@exemplo.com.br")));
    EXPECT_EQ(closeRequests, 1);
    EXPECT_FALSE(form->hasError());
    EXPECT_EQ(h.screen.snackTexts(), QStringList{QStringLiteral("Conta ana@exemplo.com.br adicionada com sucesso.")});
    // Unlike the manual way, this login adds the account without an SMTP check.
    EXPECT_TRUE(h.smtpCheck->checks.isEmpty());
}

TEST_F(FormFixture, ALoginThatEndsAfterTheSheetClosedAddsNothing)
{
    // Closed while the IMAP login runs, while the SMTP check runs, and the
    // form destroyed during the login.
    for (int variant = 0; variant < 3; ++variant) {
        // The login and the SMTP check would both succeed in these variants, so only the closed or
        // destroyed form can keep the account from being added. After each wait the login has to
        // notice that the sheet is gone before it touches accounts or snacks.
        makeForm(std::nullopt);
        fillManual();
        h.server->loginAnswers.push_back(successfulLogin(ana));
        if (variant == 0) h.server->duringLogin.push_back([&] { form->sheetClosed(); });
        // Reaching this hook takes the manual way, which goes on to the SMTP check after the IMAP
        // login.
        if (variant == 1) h.smtpCheck->duringCheck = [&] { form->sheetClosed(); };
        // Destroys the form while its own loginTavriAccount() is still running, so whatever
        // follows the server's answer must not use the form's members any more.
        if (variant == 2) h.server->duringLogin.push_back([&] { form.reset(); });
        if (variant == 2) form->loginTavriAccount();
        else form->loginManualAccount();
        // This hook is a single slot that stays set, unlike the duringLogin list, so it is emptied
        // before the next variant builds its form.
        h.smtpCheck->duringCheck = nullptr;
        EXPECT_TRUE(h.state().accounts.isEmpty()) << variant;
        EXPECT_TRUE(h.screen.snacks.isEmpty()) << variant;
        // sheetClosed() reports a close that has already happened, so it must not be answered with
        // a closeRequested.
        EXPECT_EQ(closeRequests, 0) << variant;
    }
}
