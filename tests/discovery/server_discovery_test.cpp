// Server discovery: the order of the steps, what each step accepts, when a
// found server needs the user's confirmation, and that silent steps end in
// the "mail." guess.

#include "discovery_fakes.h"
#include "support/run_task.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// The address below spells this domain in mixed case. The fakes look names up by exact text, so
// their scripts are hit only if discovery lowers the case first.
const QString domain = QStringLiteral("empresa.com.br");
const QString email = QStringLiteral("Ana@Empresa.com.BR");

struct DiscoveryFixture : ::testing::Test {
    // Tests that loop over cases put new fakes in these two pointers, so that scripts and lists of
    // questions start empty.
    std::shared_ptr<FakeResolver> dns = std::make_shared<FakeResolver>();
    std::shared_ptr<FakeFetcher> web = std::make_shared<FakeFetcher>();
    // Short, so that a silent step costs only a fraction of a second. The wait in TearDown must
    // stay longer than the largest of them: now 400 ms against 300 ms.
    DiscoveryTimeLimits limits{200ms, 300ms, 200ms};

    // Steps passed over by an earlier answer go on until their limits; let
    // them end before the fakes go.
    void TearDown() override { QTest::qWait(400); }

    // Builds a new discovery around whatever dns and web hold at the time of the call, so script
    // the answers first. A test may change the script and call again.
    std::optional<DiscoveredServers> discover(const QString &address = email)
    {
        ServerDiscovery discovery(dns, web, ProviderTable::builtIn(), limits);
        return runTask(discovery.discover(address));
    }
    // Leaves _submission unscripted, so that question stays silent unless noSrv was called before.
    // A delay applies to both answers.
    void srvAnswers(const QString &imapHost, const QString &smtpHost, std::chrono::milliseconds delay = 0ms)
    {
        dns->srv[QStringLiteral("_imaps._tcp.") + domain] = {QList<SrvTarget>{{imapHost, 993, 0, 0}}, delay};
        dns->srv[QStringLiteral("_submissions._tcp.") + domain] = {QList<SrvTarget>{{smtpHost, 465, 0, 0}}, delay};
    }
    void fileAnswers(const QString &imapHost, const QString &smtpHost)
    {
        // Scripts only the autoconfig host. The well-known address keeps its earlier state, which
        // is silent unless noFiles was called.
        web->files[QStringLiteral("https://autoconfig.") + domain + QStringLiteral("/mail/config-v1.1.xml")] = {
            clientConfig(imapHost, smtpHost)};
    }
    void mxIsGoogle() { dns->mx[domain] = {QList<MailExchanger>{{QStringLiteral("aspmx.l.google.com."), 1}}}; }
};

} // namespace

TEST_F(DiscoveryFixture, KnownProviderIsAnsweredFromTheTableWithoutAnyNetworkQuestion)
{
    const auto found = discover(QStringLiteral("ana@gmail.com"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->source, DiscoverySource::providerTable);
    EXPECT_EQ(found->settings.incomingHost, QStringLiteral("imap.gmail.com"));
    EXPECT_EQ(found->settings.smtpHost, QStringLiteral("smtp.gmail.com"));
    EXPECT_FALSE(found->needsConfirmation);
    EXPECT_FALSE(found->loginNote.isEmpty());
    EXPECT_EQ(found->summary(), QStringLiteral("Servidores encontrados para gmail.com: imap.gmail.com e smtp.gmail.com"));
    // The right servers alone would not prove that the table was enough; the two empty lists do.
    EXPECT_TRUE(dns->asked.isEmpty());
    EXPECT_TRUE(web->asked.isEmpty());
}

TEST_F(DiscoveryFixture, AnAddressWithoutADomainFindsNothing)
{
    // No @ sign, nothing after it, spaces in the domain, and a domain without a dot. Each is
    // turned down before a name server is asked.
    for (const QString &bad : {QStringLiteral("ana"), QStringLiteral("ana@"), QStringLiteral("ana@ exemplo com"),
                               QStringLiteral("ana@localhost")})
        EXPECT_FALSE(discover(bad)) << bad.toStdString();
    EXPECT_TRUE(dns->asked.isEmpty());
}

TEST_F(DiscoveryFixture, TheFirstStepInOrderThatAnswersWins)
{
    struct Case {
        const char *name;
        bool srv, file, mx;
        DiscoverySource expected;
        QString imapHost;
    };
    // Each row takes away the first step that answered in the row above, so the next one in order
    // has to win, down to the guess.
    const QList<Case> cases{
        {"all answer", true, true, true, DiscoverySource::srvRecords, "imap-srv.empresa.com.br"},
        {"file and mx", false, true, true, DiscoverySource::autoconfigFile, "imap-file.empresa.com.br"},
        {"mx only", false, false, true, DiscoverySource::mailExchanger, "imap.gmail.com"},
        {"none", false, false, false, DiscoverySource::domainFallback, "mail.empresa.com.br"},
    };
    for (const Case &c : cases) {
        dns = std::make_shared<FakeResolver>();
        web = std::make_shared<FakeFetcher>();
        // Every step first gets a quick negative answer, so the ones switched off in a row do not
        // run into their time limits. The real answers must come after this, because both write to
        // the same keys and the last one stays.
        dns->noSrv(domain);
        web->noFiles(domain);
        dns->mx[domain] = {QList<MailExchanger>{}};
        if (c.srv) srvAnswers(QStringLiteral("imap-srv.empresa.com.br"), QStringLiteral("smtp-srv.empresa.com.br"));
        if (c.file) fileAnswers(QStringLiteral("imap-file.empresa.com.br"), QStringLiteral("smtp-file.empresa.com.br"));
        if (c.mx) mxIsGoogle();
        const auto found = discover();
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(found->source, c.expected) << c.name;
        EXPECT_EQ(found->settings.incomingHost, c.imapHost) << c.name;
        EXPECT_EQ(found->domain, domain) << c.name;
        // Holds for all four rows, as the hosts are either under the user's own domain or the
        // provider table's own servers.
        EXPECT_FALSE(found->needsConfirmation) << c.name;
    }
}

TEST_F(DiscoveryFixture, ALaterAnswerOfAnEarlierStepStillWinsOverAQuickerLaterStep)
{
    // The records come after 120 ms, inside even the shortest limit of 200 ms, while the file is
    // there at once. Taking whichever answer arrives first would give the file's servers.
    srvAnswers(QStringLiteral("imap.empresa.com.br"), QStringLiteral("smtp.empresa.com.br"), 120ms);
    fileAnswers(QStringLiteral("imap-file.empresa.com.br"), QStringLiteral("smtp-file.empresa.com.br"));
    const auto found = discover();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->source, DiscoverySource::srvRecords);
}

TEST_F(DiscoveryFixture, SilentStepsEndInTheMailGuessOnceTheirLimitsPass)
{
    // No scripted answer at all: every question stays unanswered.
    const auto found = discover();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->source, DiscoverySource::domainFallback);
    EXPECT_EQ(found->settings.incomingHost, QStringLiteral("mail.empresa.com.br"));
    EXPECT_EQ(found->settings.incomingPort, 993);
    EXPECT_EQ(found->settings.smtpPort, 465);
    EXPECT_TRUE(found->settings.smtpUseSsl);
    // The guess is a result like the others, but it does not count as discovered.
    EXPECT_FALSE(found->wasDiscovered());
    // Every step was asked, and plain IMAP never.
    EXPECT_TRUE(dns->asked.contains(QStringLiteral("SRV _imaps._tcp.empresa.com.br")));
    EXPECT_TRUE(dns->asked.contains(QStringLiteral("SRV _submissions._tcp.empresa.com.br")));
    EXPECT_TRUE(dns->asked.contains(QStringLiteral("SRV _submission._tcp.empresa.com.br")));
    EXPECT_TRUE(dns->asked.contains(QStringLiteral("MX empresa.com.br")));
    // The search text has no "s" before the dot, so the _imaps questions in the list do not match
    // it.
    EXPECT_FALSE(dns->asked.join(' ').contains(QStringLiteral("_imap._tcp")));
    // Compares the whole list: exactly two fetches, the autoconfig host before the well-known
    // address.
    EXPECT_EQ(web->asked, (QStringList{QStringLiteral("https://autoconfig.empresa.com.br/mail/config-v1.1.xml"),
                                       QStringLiteral("https://empresa.com.br/.well-known/autoconfig/mail/config-v1.1.xml")}));
}

TEST_F(DiscoveryFixture, SubmissionWithImplicitTlsIsPreferredAndStartTlsIsTheSecondChoice)
{
    // The targets end in a dot, as full DNS names do. The expected host below has none, so
    // discovery must strip it.
    dns->srv[QStringLiteral("_imaps._tcp.") + domain] = {QList<SrvTarget>{{"imap.empresa.com.br.", 993, 0, 0}}};
    dns->srv[QStringLiteral("_submission._tcp.") + domain] = {QList<SrvTarget>{{"smtp.empresa.com.br.", 587, 0, 0}}};
    // Answered with no records, which leaves the STARTTLS service as the only way to send. With no
    // entry here the question would stay silent instead.
    dns->srv[QStringLiteral("_submissions._tcp.") + domain] = {QList<SrvTarget>{}};
    auto found = discover();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->source, DiscoverySource::srvRecords);
    EXPECT_EQ(found->settings.smtpHost, QStringLiteral("smtp.empresa.com.br"));
    EXPECT_EQ(found->settings.smtpPort, 587);
    EXPECT_FALSE(found->settings.smtpUseSsl);

    // The STARTTLS record is still scripted, so this second run shows a choice between two usable
    // services and not just the only one left.
    dns->srv[QStringLiteral("_submissions._tcp.") + domain] = {QList<SrvTarget>{{"smtps.empresa.com.br", 465, 0, 0}}};
    found = discover();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->settings.smtpHost, QStringLiteral("smtps.empresa.com.br"));
    EXPECT_EQ(found->settings.smtpPort, 465);
    EXPECT_TRUE(found->settings.smtpUseSsl);
}

TEST(SrvTargetPick, RefusesPortZeroBadNamesAndTheNoServiceDot)
{
    const QString nul = QStringLiteral("imap") + QChar(0) + QStringLiteral(".empresa.com.br");
    EXPECT_FALSE(pickSrvTarget({{QStringLiteral("imap.empresa.com.br"), 0, 0, 0}}));
    EXPECT_FALSE(pickSrvTarget({{nul, 993, 0, 0}}));
    // In the SRV standard a lone dot as target says that the service is not offered at this
    // domain.
    EXPECT_FALSE(pickSrvTarget({{QStringLiteral("."), 993, 0, 0}}));
    // Here the name holds a backslash and three zeros as visible text, not a NUL character, and
    // must be refused too.
    EXPECT_FALSE(pickSrvTarget({{QStringLiteral("imap\\000.empresa.com.br"), 993, 0, 0}}));
    // Above the highest port, 65535. Cut to 16 bits it would become 4464 and look valid, so the
    // range has to be checked on the full number.
    EXPECT_FALSE(pickSrvTarget({{QStringLiteral("imap.empresa.com.br"), 70000, 0, 0}}));
    // Unusable targets must go before the ranking: the NUL name has priority 0 and "c" has
    // priority 1, and both would otherwise beat the rest. "a" and "b" share priority 10, and the
    // weight of 50 wins over 5.
    const auto best = pickSrvTarget({{nul, 993, 0, 0},
                                     {QStringLiteral("b.empresa.com.br"), 993, 10, 5},
                                     {QStringLiteral("a.empresa.com.br"), 993, 10, 50},
                                     {QStringLiteral("c.empresa.com.br"), 0, 1, 0}});
    ASSERT_TRUE(best);
    EXPECT_EQ(best->host, QStringLiteral("a.empresa.com.br"));
}

TEST_F(DiscoveryFixture, HostileSrvAnswersFallThroughToTheNextStep)
{
    const QString nul = QStringLiteral("imap") + QChar(0) + QStringLiteral(".empresa.com.br");
    // The IMAP target has a bad name, the first sending service has port 0 and the second has no
    // records. Nothing usable is left, so the step must count as unanswered and let the file
    // decide.
    dns->srv[QStringLiteral("_imaps._tcp.") + domain] = {QList<SrvTarget>{{nul, 993, 0, 0}}};
    dns->srv[QStringLiteral("_submissions._tcp.") + domain] = {QList<SrvTarget>{{"smtp.empresa.com.br", 0, 0, 0}}};
    dns->srv[QStringLiteral("_submission._tcp.") + domain] = {QList<SrvTarget>{}};
    fileAnswers(QStringLiteral("imap.empresa.com.br"), QStringLiteral("smtp.empresa.com.br"));
    const auto found = discover();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->source, DiscoverySource::autoconfigFile);
}

TEST_F(DiscoveryFixture, ServersOutsideTheDomainAndTheTableNeedConfirmation)
{
    struct Case {
        QString imapHost, smtpHost;
        bool needsConfirmation;
    };
    // One foreign host is enough to ask the user, whichever side it is on. The bare domain counts
    // as the user's own. A known server name must match as a whole, not just at its start.
    const QList<Case> cases{
        {"imap.empresa.com.br", "empresa.com.br", false},
        {"imap.hospedagem.net", "smtp.empresa.com.br", true},
        {"imap.empresa.com.br", "smtp.outro-empresa.com.br", true},
        {"imap.gmail.com", "smtp.gmail.com", false},       // the table's own servers
        {"imap.gmail.com.evil.net", "smtp.gmail.com", true},
        {"xempresa.com.br", "smtp.empresa.com.br", true},   // a look-alike, not a subdomain
    };
    for (const Case &c : cases) {
        // Each pair runs twice, first as SRV records and then as a file, because the rule must not
        // depend on the step. In this half web may still hold the previous case's file, which does
        // not matter while the records win.
        dns = std::make_shared<FakeResolver>();
        srvAnswers(c.imapHost, c.smtpHost);
        auto found = discover();
        ASSERT_TRUE(found);
        EXPECT_EQ(found->source, DiscoverySource::srvRecords);
        EXPECT_EQ(found->needsConfirmation, c.needsConfirmation) << c.imapHost.toStdString();

        dns = std::make_shared<FakeResolver>();
        // Without the quick negative answers the file would be reached only after the SRV
        // questions had timed out.
        dns->noSrv(domain);
        web = std::make_shared<FakeFetcher>();
        fileAnswers(c.imapHost, c.smtpHost);
        found = discover();
        ASSERT_TRUE(found);
        EXPECT_EQ(found->source, DiscoverySource::autoconfigFile);
        EXPECT_EQ(found->needsConfirmation, c.needsConfirmation) << c.imapHost.toStdString();
    }
}

TEST_F(DiscoveryFixture, TheWellKnownFileIsUsedWhenTheAutoconfigHostHasNone)
{
    dns->noSrv(domain);
    // The autoconfig host has no entry, so it is silent and not refused; this file must be used
    // all the same. The placeholder becomes the domain of the address in lower case, so
    // "smtp.%EMAILDOMAIN%" turns into smtp.empresa.com.br.
    web->files[QStringLiteral("https://empresa.com.br/.well-known/autoconfig/mail/config-v1.1.xml")] = {
        clientConfig(QStringLiteral("%EMAILDOMAIN%"), QStringLiteral("smtp.%EMAILDOMAIN%"), QStringLiteral("STARTTLS"),
                     587)};
    const auto found = discover();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->source, DiscoverySource::autoconfigFile);
    EXPECT_EQ(found->settings.incomingHost, QStringLiteral("empresa.com.br"));
    EXPECT_EQ(found->settings.smtpHost, QStringLiteral("smtp.empresa.com.br"));
    EXPECT_FALSE(found->settings.smtpUseSsl);
}

TEST_F(DiscoveryFixture, CompanyDomainsOfTableProvidersAreFoundByTheirMailExchangers)
{
    dns->noSrv(domain);
    web->noFiles(domain);
    // The exchanger of a known provider stands second in the list but has the better preference, 0
    // against 20. An unknown exchanger beside it must not hide it.
    dns->mx[domain] = {QList<MailExchanger>{{QStringLiteral("mx.elsewhere.net"), 20},
                                            {QStringLiteral("empresa-com-br.mail.protection.outlook.com"), 0}}};
    const auto found = discover();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->source, DiscoverySource::mailExchanger);
    EXPECT_EQ(found->providerName, QStringLiteral("Microsoft 365"));
    EXPECT_EQ(found->settings.incomingHost, QStringLiteral("outlook.office365.com"));
    EXPECT_FALSE(found->loginNote.isEmpty());
    // The servers lie outside empresa.com.br, but they come from the table, so the user is not
    // asked.
    EXPECT_FALSE(found->needsConfirmation);
}
