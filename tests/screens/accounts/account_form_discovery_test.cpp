// The quick login with server discovery: what the form shows and fills,
// which servers the login and the SMTP check use, the confirmation that
// guards servers outside the address's domain, the providers' notes on a
// refused login, and cancelling.

#include "discovery/server_discovery.h"
#include "harness/form_fakes.h"
#include "imap/imap_authenticator.h"
#include "screens/accounts/account_form_state.h"

#include <QTest>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

const QString ana = QStringLiteral("ana@empresa.com.br");

// Scripted finder: hands out `answer` after `delay` and records each address in `asked`. With the
// default zero delay the coroutine ends without suspending, which lets the tests check the form's
// final state right after loginTavriAccount() returns, with no event loop run.
struct FakeServerFinder : ServerFinder {
    std::optional<DiscoveredServers> answer;
    std::chrono::milliseconds delay{0};
    QStringList asked;

    QCoro::Task<std::optional<DiscoveredServers>> discover(QString email) override
    {
        // Recorded before the wait, so a search that is cancelled midway still counts as asked.
        asked.append(email);
        if (delay.count() > 0) co_await QCoro::sleepFor(delay);
        std::optional<DiscoveredServers> copy = answer;  // the scripted answer stays for the test
        co_return copy;
    }
};

// Builds a finder answer whose domain is fixed to empresa.com.br whatever the hosts are; `confirm`
// alone decides needsConfirmation, nothing is derived from the host names. Port 587 without SSL
// differs from the form's starting 465 with SSL, so a form that failed to take over the found
// values would show.
DiscoveredServers found(DiscoverySource source, QString imapHost, QString smtpHost, bool confirm = false,
                        QString note = QString())
{
    DiscoveredServers servers;
    servers.domain = QStringLiteral("empresa.com.br");
    servers.source = source;
    servers.settings.incomingHost = std::move(imapHost);
    servers.settings.incomingPort = 993;
    servers.settings.smtpHost = std::move(smtpHost);
    servers.settings.smtpPort = 587;
    servers.settings.smtpUseSsl = false;
    servers.needsConfirmation = confirm;
    servers.loginNote = std::move(note);
    return servers;
}

// The harness is declared before the form, so the form is destroyed first, while the harness still
// exists. Each test starts with no accounts, a filled-in address and password, and an empty finder
// answer that the test sets before logging in.
struct DiscoveryFormFixture : ::testing::Test {
    FormHarness h;
    std::shared_ptr<FakeServerFinder> finder = std::make_shared<FakeServerFinder>();
    std::unique_ptr<AccountFormState> form;
    int closeRequests = 0;

    void SetUp() override
    {
        h.restoreAccounts({});
        FormServices services = h.services();
        // The finder has to be in place before the form is built from these services; the tests
        // keep scripting the same object through the shared pointer.
        services.serverFinder = finder;
        form = std::make_unique<AccountFormState>(services, std::nullopt);
        QObject::connect(form.get(), &AccountFormState::closeRequested, [this] { ++closeRequests; });
        form->setEmail(ana);
        form->setPassword(QStringLiteral("segredo"));
    }
};

} // namespace

TEST_F(DiscoveryFormFixture, FoundServersAreShownFilledInAndUsedForTheLoginAndTheSmtpCheck)
{
    finder->answer = found(DiscoverySource::srvRecords, "imap.empresa.com.br", "smtp.empresa.com.br");
    h.server->loginAnswers.push_back(successfulLogin(ana));
    form->loginTavriAccount();
    EXPECT_EQ(finder->asked, QStringList{ana});
    EXPECT_EQ(form->discoveryText(),
              QStringLiteral("Servidores encontrados para empresa.com.br: imap.empresa.com.br e smtp.empresa.com.br"));
    EXPECT_EQ(form->imapHost(), QStringLiteral("imap.empresa.com.br"));
    EXPECT_EQ(form->imapPort(), QStringLiteral("993"));
    EXPECT_EQ(form->smtpHost(), QStringLiteral("smtp.empresa.com.br"));
    EXPECT_EQ(form->smtpPort(), QStringLiteral("587"));
    EXPECT_FALSE(form->smtpUseSsl());
    ASSERT_EQ(h.server->loginCalls.size(), 1);
    // Compares the settings as a whole and not just the host, so the login and the SMTP check
    // below must both get exactly what the finder answered.
    EXPECT_EQ(h.server->loginCalls.first().settings, finder->answer->settings);
    ASSERT_EQ(h.smtpCheck->checks.size(), 1);
    EXPECT_EQ(h.smtpCheck->checks.first().settings, finder->answer->settings);
    EXPECT_EQ(h.state().activeAccount, std::optional<QString>(ana));
    EXPECT_EQ(closeRequests, 1);
}

// Servers from domainFallback skip the SMTP check that srvRecords servers get: one accepted IMAP
// login is enough to close the sheet.
TEST_F(DiscoveryFormFixture, TheMailGuessLogsInWithoutAnSmtpCheckAsBefore)
{
    finder->answer = found(DiscoverySource::domainFallback, "mail.empresa.com.br", "mail.empresa.com.br");
    h.server->loginAnswers.push_back(successfulLogin(ana));
    form->loginTavriAccount();
    ASSERT_EQ(h.server->loginCalls.size(), 1);
    EXPECT_EQ(h.server->loginCalls.first().settings.incomingHost, QStringLiteral("mail.empresa.com.br"));
    EXPECT_TRUE(h.smtpCheck->checks.isEmpty());
    EXPECT_EQ(closeRequests, 1);
}

// The IMAP login succeeds here, so the refusal comes from the second step: the account may be
// added only once the SMTP check has passed, and the check's message is shown unchanged.
TEST_F(DiscoveryFormFixture, AFailedSmtpCheckOfFoundServersAddsNoAccount)
{
    finder->answer = found(DiscoverySource::autoconfigFile, "imap.empresa.com.br", "smtp.empresa.com.br");
    h.server->loginAnswers.push_back(successfulLogin(ana));
    h.smtpCheck->checkAnswer = {false, QStringLiteral("O servidor recusou o envio ou as credenciais SMTP.")};
    form->loginTavriAccount();
    EXPECT_EQ(form->errorText(), QStringLiteral("O servidor recusou o envio ou as credenciais SMTP."));
    EXPECT_FALSE(form->busy());
    EXPECT_TRUE(h.state().accounts.isEmpty());
    EXPECT_EQ(closeRequests, 0);
}

// The login runs in two halves: loginTavriAccount() stops after the search, idle and with the
// hosts already filled in, and confirmDiscoveredServers() carries on to the login with the
// password typed earlier.
TEST_F(DiscoveryFormFixture, ServersOutsideTheDomainWaitForAConfirmationBeforeThePasswordIsSent)
{
    finder->answer = found(DiscoverySource::srvRecords, "imap.hospedagem.net", "smtp.hospedagem.net", true);
    h.server->loginAnswers.push_back(successfulLogin(ana));
    form->loginTavriAccount();
    EXPECT_TRUE(form->needsServerConfirmation());
    EXPECT_FALSE(form->busy());
    EXPECT_TRUE(form->serverConfirmationText().contains(QStringLiteral("empresa.com.br")));
    EXPECT_EQ(form->imapHost(), QStringLiteral("imap.hospedagem.net"));
    // A successful answer is already queued, so a login started too early would go through; the
    // empty call list rules that out.
    EXPECT_TRUE(h.server->loginCalls.isEmpty());
    EXPECT_TRUE(h.smtpCheck->checks.isEmpty());

    form->confirmDiscoveredServers();
    EXPECT_FALSE(form->needsServerConfirmation());
    ASSERT_EQ(h.server->loginCalls.size(), 1);
    EXPECT_EQ(h.server->loginCalls.first().settings.incomingHost, QStringLiteral("imap.hospedagem.net"));
    EXPECT_EQ(h.server->loginCalls.first().password, QStringLiteral("segredo"));
    EXPECT_EQ(closeRequests, 1);
}

TEST_F(DiscoveryFormFixture, AConfirmationDoesNotCarryOverToAnotherAddress)
{
    finder->answer = found(DiscoverySource::srvRecords, "imap.hospedagem.net", "smtp.hospedagem.net", true);
    form->loginTavriAccount();
    ASSERT_TRUE(form->needsServerConfirmation());
    // Editing the address withdraws the pending question, and a confirmation that arrives
    // afterwards must start no login. Otherwise the password would go to servers found for a
    // different address.
    form->setEmail(QStringLiteral("ana@outra.com.br"));
    EXPECT_FALSE(form->needsServerConfirmation());
    form->confirmDiscoveredServers();
    EXPECT_TRUE(h.server->loginCalls.isEmpty());
}

// The note replaces the error only when the login failed with wrongCredentials and the note is not
// empty. A connection failure keeps its own text even with a note, because advice about the
// password would not help there.
TEST_F(DiscoveryFormFixture, ARefusedPasswordShowsTheProvidersNoteAndOtherFailuresTheirOwnText)
{
    const QString note = QStringLiteral("Use uma senha de app.");
    const struct {
        QString loginMessage;
        QString note;
        QString shown;
    } cases[] = {
        {TavriImapMessages::wrongCredentials, note, note},
        {TavriImapMessages::wrongCredentials, QString(), TavriImapMessages::wrongCredentials},
        {TavriImapMessages::cannotConnect, note, TavriImapMessages::cannotConnect},
    };
    // All cases run on one form without retyping, so a failed login has to leave address and
    // password in place for the next round.
    for (const auto &c : cases) {
        finder->answer = found(DiscoverySource::providerTable, "imap.gmail.com", "smtp.gmail.com", false, c.note);
        h.server->loginAnswers.push_back(FakeMailServer::failure(c.loginMessage));
        form->loginTavriAccount();
        EXPECT_EQ(form->errorText(), c.shown);
        EXPECT_FALSE(form->busy());
    }
    EXPECT_TRUE(h.state().accounts.isEmpty());
}

// Without found servers the login still runs, with default-constructed settings, and its failure
// becomes the form's error.
TEST_F(DiscoveryFormFixture, AnAddressWithoutADomainGetsTheLoginsOwnAnswer)
{
    finder->answer = std::nullopt;
    h.server->loginAnswers.push_back(FakeMailServer::failure(TavriImapMessages::invalidEmail));
    form->setEmail(QStringLiteral("ana"));
    form->loginTavriAccount();
    ASSERT_EQ(h.server->loginCalls.size(), 1);
    EXPECT_EQ(h.server->loginCalls.first().settings, TavriAccountSettings());
    EXPECT_EQ(form->errorText(), TavriImapMessages::invalidEmail);
    EXPECT_TRUE(form->discoveryText().isEmpty());
}

TEST_F(DiscoveryFormFixture, CancellingTheSearchFreesTheFormAndDropsWhatComesLater)
{
    finder->answer = found(DiscoverySource::srvRecords, "imap.empresa.com.br", "smtp.empresa.com.br");
    // A non-zero delay makes the search suspend, so loginTavriAccount() returns while the form is
    // still busy.
    finder->delay = 50ms;
    // Queued before the first attempt but used only by the second, because the cancelled one must
    // not reach the server.
    h.server->loginAnswers.push_back(successfulLogin(ana));
    form->loginTavriAccount();
    EXPECT_TRUE(form->busy());
    EXPECT_FALSE(form->discoveryText().isEmpty());
    form->cancelLogin();
    EXPECT_FALSE(form->busy());
    EXPECT_EQ(form->discoveryText(), QStringLiteral("Entrada cancelada. Nenhuma conta foi adicionada."));
    // Runs the event loop three times as long as the 50 ms search, so a late answer has its chance
    // to start a login.
    QTest::qWait(150);
    EXPECT_TRUE(h.server->loginCalls.isEmpty());
    EXPECT_TRUE(h.state().accounts.isEmpty());
    EXPECT_EQ(closeRequests, 0);

    // The form works again at once.
    finder->delay = 0ms;
    // With the delay back at zero this attempt runs to its end inside the call; the single login
    // counted below is its own.
    form->loginTavriAccount();
    EXPECT_EQ(h.server->loginCalls.size(), 1);
    EXPECT_EQ(closeRequests, 1);
}
