// Server discovery with the real resolver and fetcher: a name server on
// loopback port 53 and an HTTPS server with the tests' CA. Each step, their
// order, hostile answers and silent servers, with the time each discovery
// took printed for review.

#include "discovery/qt_dns_resolver.h"
#include "discovery/qt_https_fetcher.h"
#include "discovery/server_discovery.h"
#include "support/run_task.h"
#include "support/test_certificates.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// "A few seconds in all": the longest step limit plus room for a loaded machine.
constexpr qint64 mostMillisecondsForSilentServers = 6000;

// Runs the helper script as a child process for the life of the object. The script reports its
// addresses as one line of JSON on its output.
struct TestServers {
    QProcess process;
    QString dns;
    QString silentDns;
    quint16 httpsPort = 0;
    QStringList domains;
    // Empty when the start succeeded. The constructor records the problem here, and SetUp turns it
    // into a failed assertion.
    QString failure;

    TestServers()
    {
        // The script's error output goes straight to the test's own, while standard output stays
        // readable for the line of addresses.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral(TAVRI_SOURCE_DIR "/scripts/discovery-test-servers.py"),
                       TestCertificates::shared().directory});
        // Up to 10 seconds for the process to start and 30 more for its first output. On failure
        // the other fields keep their empty defaults.
        if (!process.waitForStarted(10'000) || !process.waitForReadyRead(30'000)) {
            failure = QStringLiteral("the discovery test servers did not start");
            return;
        }
        // Text that is not a JSON object gives an empty object here, so dns stays empty and the
        // port 0, which the check below reports as a failure.
        const QJsonObject ready = QJsonDocument::fromJson(process.readLine()).object();
        dns = ready.value("dns").toString();
        silentDns = ready.value("silentDns").toString();
        httpsPort = quint16(ready.value("https").toInt());
        for (const QJsonValue &domain : ready.value("domains").toArray()) domains.append(domain.toString());
        if (dns.isEmpty() || httpsPort == 0) failure = QStringLiteral("the discovery test servers gave no addresses");
    }
    ~TestServers()
    {
        // Closing the pipe gives the script the end of its input, and it has five seconds to
        // leave. If it does not, it is killed, and the last wait collects the process before the
        // QProcess is destroyed.
        process.closeWriteChannel();
        if (!process.waitForFinished(5000)) process.kill();
        process.waitForFinished(5000);
    }

    // Every test name, served by the loopback HTTPS server; the certificate
    // is still checked against the name.
    HttpsFetchOptions fetchOptions(bool trustTestCa = true) const
    {
        HttpsFetchOptions options;
        // Left out when the caller wants the tests' certificates to be refused like those of any
        // unknown issuer.
        if (trustTestCa) options.extraTrustedCas = TestCertificates::shared().trustedCas();
        // Discovery looks for the file at two hosts, so each domain needs two entries: file.test
        // and autoconfig.file.test both lead to the same loopback port.
        for (const QString &domain : domains) {
            options.addressOverrides.insert(domain, {QHostAddress::LocalHost, httpsPort});
            options.addressOverrides.insert(QStringLiteral("autoconfig.") + domain, {QHostAddress::LocalHost, httpsPort});
        }
        return options;
    }
};

struct DiscoveryIntegration : ::testing::Test {
    std::unique_ptr<TestServers> servers;

    void SetUp() override
    {
        // Skipping here also keeps the test body from running, so the body may use servers without
        // a null check.
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root: the test name server must listen on port 53 of a loopback address "
                            "(Qt 6.4's lookups ask no other port)";
        // The fixture object is new for each test, so each test starts its own servers and stops
        // them when the fixture goes.
        servers = std::make_unique<TestServers>();
        ASSERT_TRUE(servers->failure.isEmpty()) << servers->failure.toStdString();
    }

    struct Timed {
        std::optional<DiscoveredServers> found;
        qint64 milliseconds = 0;
    };
    Timed discover(const QString &email, const QString &nameserver = QString(), bool trustTestCa = true)
    {
        // An empty nameserver means the normal test server; only the test where everything is
        // silent passes another one.
        auto resolver = std::make_shared<QtDnsResolver>(QHostAddress(nameserver.isEmpty() ? servers->dns : nameserver));
        auto fetcher = std::make_shared<QtHttpsFetcher>(servers->fetchOptions(trustTestCa));
        ServerDiscovery discovery(resolver, fetcher);  // the shipped time limits
        QElapsedTimer clock;
        // Started after the objects are built, so the time covers the discovery itself and the
        // event loop that runs it.
        clock.start();
        Timed timed;
        timed.found = runTask(discovery.discover(email));
        timed.milliseconds = clock.elapsed();
        // Printed before the caller checks anything, so the time also shows up for a discovery
        // that fails its test.
        std::printf("discovery for %s: %lld ms\n", qPrintable(email), static_cast<long long>(timed.milliseconds));
        return timed;
    }
};

// Short names let the case tables hold plain text and make a failed comparison readable. The
// switch has no default, so a compiler can warn when a new source is added and not handled.
const char *sourceName(DiscoverySource source)
{
    switch (source) {
    case DiscoverySource::providerTable: return "table";
    case DiscoverySource::srvRecords: return "srv";
    case DiscoverySource::autoconfigFile: return "autoconfig";
    case DiscoverySource::mailExchanger: return "mx";
    case DiscoverySource::domainFallback: return "fallback";
    }
    return "?";
}

} // namespace

TEST_F(DiscoveryIntegration, EachStepAnswersInItsTurn)
{
    // One domain for each way to an answer. The domain of the address alone selects the behaviour,
    // since all rows use the same name server. outside.test gets servers under another domain and
    // is the only row that needs confirmation; mx.test ends in the table's servers.
    const struct {
        const char *email;
        const char *source;
        const char *imapHost;
        const char *smtpHost;
        int smtpPort;
        bool smtpUseSsl;
        bool needsConfirmation;
    } cases[] = {
        {"ana@gmail.com", "table", "imap.gmail.com", "smtp.gmail.com", 465, true, false},
        {"ana@srv.test", "srv", "imap.srv.test", "smtp.srv.test", 465, true, false},
        {"ana@starttls.test", "srv", "mail.starttls.test", "mail.starttls.test", 587, false, false},
        {"ana@outside.test", "srv", "imap.hosting.example", "smtp.hosting.example", 465, true, true},
        {"ana@file.test", "autoconfig", "imap.file.test", "smtp.file.test", 587, false, false},
        {"ana@wellknown.test", "autoconfig", "wellknown.test", "smtp.wellknown.test", 465, true, false},
        {"ana@mx.test", "mx", "imap.gmail.com", "smtp.gmail.com", 465, true, false},
    };
    for (const auto &c : cases) {
        const Timed timed = discover(QString::fromUtf8(c.email));
        // An assertion ends the whole test, so later rows do not run after a discovery that found
        // nothing; the checks below let the loop go on.
        ASSERT_TRUE(timed.found) << c.email;
        const DiscoveredServers &found = *timed.found;
        EXPECT_STREQ(sourceName(found.source), c.source) << c.email;
        EXPECT_EQ(found.settings.incomingHost, QString::fromUtf8(c.imapHost)) << c.email;
        // The same port in all rows, since discovery takes IMAP only with TLS from the start.
        EXPECT_EQ(found.settings.incomingPort, 993) << c.email;
        EXPECT_EQ(found.settings.smtpHost, QString::fromUtf8(c.smtpHost)) << c.email;
        EXPECT_EQ(found.settings.smtpPort, c.smtpPort) << c.email;
        EXPECT_EQ(found.settings.smtpUseSsl, c.smtpUseSsl) << c.email;
        EXPECT_EQ(found.needsConfirmation, c.needsConfirmation) << c.email;
    }
}

TEST_F(DiscoveryIntegration, HostileAnswersAreRefusedAndTheMailGuessRemains)
{
    // SRV at port 0, at a name with a NUL and at "."; a file far over the
    // size cap (announced and not); a file of plain-text servers only; a
    // redirect to plain HTTP that would give a valid file; a file behind a
    // certificate nobody trusts.
    const struct {
        const char *email;
        // False only in the last case. The others trust the tests' CA, so their refusal cannot
        // come from the certificate.
        bool trustTestCa;
    } cases[] = {
        {"ana@hostile.test", true}, {"ana@huge.test", true},     {"ana@plain.test", true},
        {"ana@redirect.test", true}, {"ana@untrusted.test", false},
    };
    for (const auto &c : cases) {
        const Timed timed = discover(QString::fromUtf8(c.email), QString(), c.trustTestCa);
        ASSERT_TRUE(timed.found) << c.email;
        EXPECT_STREQ(sourceName(timed.found->source), "fallback") << c.email;
        const QString domain = QString::fromUtf8(c.email).section('@', 1);
        EXPECT_EQ(timed.found->settings.incomingHost, QStringLiteral("mail.") + domain) << c.email;
        // Refusing must be quick as well: the oversized file, for instance, may not hold the user
        // up beyond the common bound.
        EXPECT_LT(timed.milliseconds, mostMillisecondsForSilentServers) << c.email;
    }
}

TEST_F(DiscoveryIntegration, TheTestCaMadeTheUntrustedFileReadable)
{
    // The counterpart of the untrusted case above: the same file is taken
    // once the tests' CA is trusted, so the refusal came from the certificate.
    const Timed timed = discover(QStringLiteral("ana@untrusted.test"));
    ASSERT_TRUE(timed.found);
    EXPECT_STREQ(sourceName(timed.found->source), "autoconfig");
}

TEST_F(DiscoveryIntegration, ASilentNameServerHoldsTheFormOnlyForTheStepLimits)
{
    // Uses the normal name server. The fallback is the expected source because it needs no answer
    // from the network.
    const Timed timed = discover(QStringLiteral("ana@silentdns.test"));
    ASSERT_TRUE(timed.found);
    EXPECT_STREQ(sourceName(timed.found->source), "fallback");
    EXPECT_LT(timed.milliseconds, mostMillisecondsForSilentServers);
}

TEST_F(DiscoveryIntegration, ASilentWebServerHoldsTheFormOnlyForTheFetchLimit)
{
    const Timed timed = discover(QStringLiteral("ana@silentweb.test"));
    ASSERT_TRUE(timed.found);
    EXPECT_STREQ(sourceName(timed.found->source), "fallback");
    EXPECT_LT(timed.milliseconds, mostMillisecondsForSilentServers);
}

TEST_F(DiscoveryIntegration, EverythingSilentStillEndsWithinAFewSeconds)
{
    // Both sides are silent here: the other name server together with the domain used for the
    // silent web server. The bound stays the same, so waits that simply added up could break it.
    const Timed timed = discover(QStringLiteral("ana@silentweb.test"), servers->silentDns);
    ASSERT_TRUE(timed.found);
    EXPECT_STREQ(sourceName(timed.found->source), "fallback");
    EXPECT_EQ(timed.found->settings.incomingHost, QStringLiteral("mail.silentweb.test"));
    EXPECT_LT(timed.milliseconds, mostMillisecondsForSilentServers);
}

// From the press of "Entrar com conta Tavri" to the IMAP login attempt, with
// the real discovery behind the form.
#ifdef TAVRI_WITH_SCREENS
#include "screens/accounts/account_form_state.h"

#include <QTest>

namespace {

struct TimedImapClient : ImapClient {
    // Borrowed from pressAndWait, which must set it before the form can call login and keep the
    // clock alive as long as this client.
    QElapsedTimer *clock = nullptr;
    QList<std::pair<TavriLoginRequest, qint64>> calls;
    QCoro::Task<TavriLoginResult> login(TavriLoginRequest request) override
    {
        // The time is read on entry, before any result exists, so it marks the attempt and not its
        // outcome.
        calls.append({request, clock->elapsed()});
        // A refusal is enough, since only the moment of the call is measured and no real account
        // is needed.
        TavriLoginResult refused;
        refused.message = QStringLiteral("Email ou senha incorretos. Confira os dados e tente novamente.");
        co_return refused;
    }
};

// Fills the sender's place among the form's services. Both calls report failure, so nothing is
// ever sent.
struct UnusedSender : MailSender {
    QCoro::Task<MailSendResult> send(OutgoingMailDraft, QString, QString, TavriAccountSettings) override
    {
        co_return MailSendResult{false, QStringLiteral("not used")};
    }
    QCoro::Task<MailSendResult> checkCredentials(QString, QString, TavriAccountSettings) override
    {
        co_return MailSendResult{false, QStringLiteral("not used")};
    }
};

} // namespace

// Inherits the servers and the skip for users other than root from the fixture above.
struct ButtonToLogin : DiscoveryIntegration {
    // Milliseconds from the button to the login attempt; -1 when none came.
    qint64 pressAndWait(const QString &email, const QString &nameserver = QString())
    {
        // Declared before the client and the form, so it is destroyed after them and the client's
        // pointer stays valid to the end.
        QElapsedTimer clock;
        auto imap = std::make_shared<TimedImapClient>();
        imap->clock = &clock;
        FormServices services;
        services.imapClient = imap;
        services.mailSender = std::make_shared<UnusedSender>();
        // Built like the discovery in the base fixture, with the default table and time limits, so
        // the times of both kinds of test can be compared.
        services.serverFinder = std::make_shared<ServerDiscovery>(
            std::make_shared<QtDnsResolver>(QHostAddress(nameserver.isEmpty() ? servers->dns : nameserver)),
            std::make_shared<QtHttpsFetcher>(servers->fetchOptions()));
        AccountFormState form(services, std::nullopt);
        form.setEmail(email);
        form.setPassword(QStringLiteral("segredo"));
        // Started after the form is filled in, so only the time from the button on counts.
        clock.start();
        form.loginTavriAccount();
        // Keeps the event loop running while it waits. The 15 seconds lie well above the 6 second
        // bound, so an attempt after, say, 8 seconds is still measured and fails with its real
        // time instead of -1.
        const bool attempted = QTest::qWaitFor([&] { return !imap->calls.isEmpty(); }, 15'000);
        const qint64 ms = attempted ? imap->calls.first().second : -1;
        std::printf("button to login attempt for %s: %lld ms (%s)\n", qPrintable(email), static_cast<long long>(ms),
                    qPrintable(form.discoveryText()));
        return ms;
    }
};

TEST_F(ButtonToLogin, WithEachStepAnswering)
{
    // The last two addresses end in the "mail." guess, and the form must try to log in with that
    // as well.
    for (const char *email : {"ana@gmail.com", "ana@srv.test", "ana@file.test", "ana@mx.test", "ana@hostile.test",
                              "ana@silentweb.test"}) {
        const qint64 ms = pressAndWait(QString::fromUtf8(email));
        // Needed beside the upper bound, because -1 for no attempt at all would pass as less than
        // 6000.
        EXPECT_GE(ms, 0) << email;
        EXPECT_LT(ms, mostMillisecondsForSilentServers) << email;
    }
}

TEST_F(ButtonToLogin, WithASilentNameServer)
{
    // The form must get past the unanswered name questions by itself: nothing is pressed a second
    // time.
    const qint64 ms = pressAndWait(QStringLiteral("ana@silentdns.test"));
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, mostMillisecondsForSilentServers);
}

TEST_F(ButtonToLogin, WithEverythingSilent)
{
    // The slowest path through the form, with neither names nor files answered, still has to reach
    // the login within the same bound.
    const qint64 ms = pressAndWait(QStringLiteral("ana@silentweb.test"), servers->silentDns);
    EXPECT_GE(ms, 0);
    EXPECT_LT(ms, mostMillisecondsForSilentServers);
}
#endif
