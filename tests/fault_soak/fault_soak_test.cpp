// The mailbox controller synchronising against a real Dovecot through a
// loopback proxy that cuts, stalls and delays connections, round after
// round while new mail arrives: no message is lost or duplicated, every page
// that completed was saved before the next one was asked for, and one clean
// synchronisation afterwards brings the whole set. Sending through the same
// kind of proxy to the SMTP test server: a connection cut while the message
// is being transferred reports the failure and leaves no sent copy, and the
// retry delivers exactly one message.
//
// The test run does a few rounds; scripts/fault-soak.sh runs hundreds with
// TAVRI_FAULT_SOAK_ROUNDS, TAVRI_FAULT_SOAK_SENDS, TAVRI_FAULT_SOAK_SECONDS
// (no new round starts after that many seconds) and TAVRI_FAULT_SOAK_SEED.

#include "controller_fakes.h"
#include "imap/imap_authenticator.h"
#include "sending/tavri_smtp_sender.h"
#include "support/dovecot_test_server.h"
#include "support/fault_proxy.h"
#include "support/run_task.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

int environmentNumber(const char *name, int fallback)
{
    const QByteArray value = qgetenv(name);
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : fallback;
}

quint32 soakSeed()
{
    const QByteArray value = qgetenv("TAVRI_FAULT_SOAK_SEED");
    bool ok = false;
    const quint32 seed = value.toUInt(&ok);
    return ok ? seed : QRandomGenerator::system()->generate();
}

QString messageKey(const MailMessage &message)
{
    return message.mailbox + QLatin1Char('|') + QString::number(message.uid);
}

QSet<QString> messageKeys(const QList<MailMessage> &messages)
{
    QSet<QString> keys;
    for (const MailMessage &message : messages)
        keys.insert(messageKey(message));
    return keys;
}

// Faults for one IMAP connection. A conversation (TLS handshake, login,
// search and a page of a few small messages) is a few KB towards the client
// and about 1 KB towards the server, so most planned cuts and stalls land
// inside it; a page of twenty messages is about 15 KB.
ConnectionFault imapFault(QRandomGenerator &random)
{
    const int roll = int(random.bounded(100));
    using Direction = ConnectionFault::Direction;
    if (roll < 35)
        return ConnectionFault::none();
    if (roll < 60)
        return ConnectionFault::cut(Direction::toClient, random.bounded(8000), random.bounded(2) == 0);
    if (roll < 70)
        return ConnectionFault::cut(Direction::toServer, random.bounded(2000), random.bounded(2) == 0);
    if (roll < 80)
        return ConnectionFault::stall(Direction::toClient, random.bounded(8000));
    if (roll < 85)
        return ConnectionFault::stall(Direction::toServer, random.bounded(2000));
    return ConnectionFault::delayed(std::chrono::milliseconds(1 + random.bounded(30)));
}

// The real client, watched: before each call (and at the end of a round)
// every page that completed earlier must be in the last saved snapshot.
struct WatchedImapClient : ImapClient {
    std::shared_ptr<TavriImapAuthenticator> real;
    std::shared_ptr<FakeMailboxStorage> storage;
    QSet<QString> completed;  // keys of every message of every page that completed
    int completedPages = 0;
    int failedCalls = 0;
    int unsavedChecks = 0;

    void checkCompletedPagesSaved()
    {
        const QSet<QString> saved = storage->persisted.isEmpty() ? QSet<QString>()
                                                                 : messageKeys(storage->persisted.last().messages);
        if (!saved.contains(completed)) {
            ++unsavedChecks;
            ADD_FAILURE() << (completed - saved).size() << " message(s) of completed pages not saved";
        }
    }

    QCoro::Task<TavriLoginResult> login(TavriLoginRequest request) override
    {
        checkCompletedPagesSaved();
        const std::shared_ptr<TavriImapAuthenticator> client = real;
        QCoro::Task<TavriLoginResult> call = client->login(std::move(request));
        TavriLoginResult result = co_await call;
        if (result.success) {
            ++completedPages;
            completed.unite(messageKeys(result.messages));
        } else {
            ++failedCalls;
        }
        co_return result;
    }
};

QByteArray numberedMail(int number)
{
    return QStringLiteral("From: Remetente %1 <r%1@tavri.test>\r\n"
                          "To: destino@tavri.test\r\n"
                          "Subject: Soak %1\r\n"
                          "Date: %2\r\n"
                          "Message-ID: <soak-%1@tavri.test>\r\n"
                          "MIME-Version: 1.0\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n"
                          "\r\n"
                          "Mensagem de teste %1, com algumas linhas de texto.\r\n"
                          "Segunda linha.\r\n")
        .arg(number)
        .arg(QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date))
        .toUtf8();
}

ImapConnectionOptions shortLimits(ImapConnectionOptions options)
{
    // A stall costs a time limit; short ones keep hundreds of rounds quick.
    options.limits.connect = 3s;
    options.limits.greeting = 3s;
    options.limits.command = 3s;
    options.limits.bodyFetch = 4s;
    return options;
}

struct SmtpServerState {
    quint16 implicitPort = 0;
    QString user;
    QString password;
    QString ca;
    QString mailDir;

    static std::optional<SmtpServerState> read()
    {
        QFile file(QStringLiteral(SMTP_TEST_STATE_DIR "/state.json"));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
        return SmtpServerState{quint16(state[QStringLiteral("ports")][QStringLiteral("implicit")].toInt()),
                               state[QStringLiteral("user")].toString(), state[QStringLiteral("password")].toString(),
                               state[QStringLiteral("ca")].toString(), state[QStringLiteral("mailDir")].toString()};
    }

    // How many messages the server stored whose source holds the marker.
    int delivered(const QString &marker) const
    {
        int count = 0;
        const QStringList names = QDir(mailDir).entryList({QStringLiteral("*.eml")}, QDir::Files);
        for (const QString &name : names) {
            QFile file(mailDir + QLatin1Char('/') + name);
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(marker.toUtf8()))
                ++count;
        }
        return count;
    }
};

int sentCopies(const MailboxController &controller, const QString &marker)
{
    int count = 0;
    for (const MessageRef &message : controller.state().messages)
        count += message->folder == FolderNames::sent && message->subject.contains(marker) ? 1 : 0;
    return count;
}

} // namespace

TEST(FaultSoak, SynchronisationThroughCutsStallsAndDelaysLosesAndDuplicatesNothing)
{
    const DovecotTestServer dovecot = DovecotTestServer::fromEnvironmentOfBuild();
    ASSERT_TRUE(dovecot.isRunning()) << "the dovecot fixture did not start the server";
    const int rounds = environmentNumber("TAVRI_FAULT_SOAK_ROUNDS", 6);
    const int seconds = environmentNumber("TAVRI_FAULT_SOAK_SECONDS", 600);
    const quint32 seed = soakSeed();
    QRandomGenerator random(seed);
    std::printf("fault soak seed %u\n", seed);

    const QString user = QStringLiteral("fault-soak-%1@tavri.test").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(dovecot.resetUser(user));
    FaultProxy proxy(dovecot.host(), dovecot.port());

    FakeHomeScreen screen;
    auto storage = std::make_shared<FakeMailboxStorage>();
    auto imap = std::make_shared<WatchedImapClient>();
    imap->real = std::make_shared<TavriImapAuthenticator>(shortLimits(dovecot.connectionOptions()));
    imap->storage = storage;
    MailboxControllerServices services;
    services.screen = &screen;
    services.imapClient = imap;
    services.mailSender = std::make_shared<FakeMailSender>();
    services.storage = storage;
    services.syncPagePause = 0ms;
    services.pause = [](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; };
    MailboxController controller(std::move(services));

    // The account goes through the proxy from its first login on. That login
    // meets no fault yet and is not what is soaked: it gets the usual limits,
    // so that a machine busy with other tests does not fail it at 3 s.
    TavriImapAuthenticator firstLogin(dovecot.connectionOptions());
    TavriLoginRequest first;
    first.email = user;
    first.password = DovecotTestServer::password;
    first.settings = dovecot.accountSettings();
    first.settings.incomingPort = proxy.port();
    first.syncPeriodDays = 7;
    const TavriLoginResult added = runTask(firstLogin.login(first));
    ASSERT_TRUE(added.success) << added.message.toStdString();
    controller.addAccount(added);
    screen.pendingFrameCallbacks.clear();

    QHash<QString, QString> mailboxOfSubject;  // every message put on the server
    int nextNumber = 1;
    auto deliver = [&](const QString &mailbox, int count) {
        QList<TestMailToAppend> mails;
        for (int i = 0; i < count; ++i) {
            mailboxOfSubject.insert(QStringLiteral("Soak %1").arg(nextNumber), mailbox);
            mails.append({numberedMail(nextNumber++), {}, {}});
        }
        return count == 0 || dovecot.append(user, mailbox, mails);
    };

    // Every fifth connection is cut within the server's part of the TLS
    // handshake, so that even a short run meets faults whatever the dice say.
    int planned = 0;
    proxy.setPlanner([&random, &planned] {
        return ++planned % 5 == 0 ? ConnectionFault::cut(ConnectionFault::Direction::toClient, random.bounded(1000), true)
                                  : imapFault(random);
    });
    int failedSyncs = 0;
    int roundsRun = 0;
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < rounds && clock.elapsed() < seconds * 1000LL; ++round, ++roundsRun) {
        ASSERT_TRUE(deliver(QStringLiteral("INBOX"), int(random.bounded(8))));
        if (random.bounded(5) == 0) {
            ASSERT_TRUE(deliver(QStringLiteral("Junk"), 1 + int(random.bounded(2))));
        }
        const qsizetype snacksBefore = screen.snacks.size();
        runTask(controller.syncInbox());
        ASSERT_FALSE(controller.state().syncing);
        ASSERT_EQ(screen.snacks.size(), snacksBefore + 1);
        if (screen.snacks.last().text.contains(QStringLiteral("sincroniz")) == false)
            ++failedSyncs;
        imap->checkCompletedPagesSaved();

        // Whatever arrived so far: each message once, and only messages the
        // server holds, in the mailbox they were put in.
        QSet<QString> subjects;
        for (const MessageRef &message : controller.state().messages) {
            ASSERT_FALSE(subjects.contains(message->subject)) << "duplicated: " << message->subject.toStdString();
            subjects.insert(message->subject);
            ASSERT_TRUE(mailboxOfSubject.contains(message->subject)) << message->subject.toStdString();
            EXPECT_EQ(message->mailbox.toUpper(), mailboxOfSubject.value(message->subject).toUpper());
        }
    }
    const FaultProxy::Counts faults = proxy.counts();
    // Mail that arrived after the last round: the clean synchronisation has
    // more than two pages to bring in.
    ASSERT_TRUE(deliver(QStringLiteral("INBOX"), 45));
    ASSERT_TRUE(deliver(QStringLiteral("Junk"), 3));
    const qsizetype beforeCleanSync = controller.state().messages.size();

    // One clean synchronisation completes the set, with the time limits of
    // production.
    proxy.setPlanner({});
    imap->real = std::make_shared<TavriImapAuthenticator>(dovecot.connectionOptions());
    runTask(controller.syncInbox());
    imap->checkCompletedPagesSaved();
    EXPECT_FALSE(screen.snacks.isEmpty());
    EXPECT_TRUE(screen.snacks.last().text.contains(QStringLiteral("sincroniz"))) << screen.snacks.last().text.toStdString();

    QSet<QString> subjects;
    int duplicated = 0;
    for (const MessageRef &message : controller.state().messages) {
        duplicated += subjects.contains(message->subject) ? 1 : 0;
        subjects.insert(message->subject);
    }
    const QStringList sentSubjects = mailboxOfSubject.keys();
    const QSet<QString> onServer(sentSubjects.cbegin(), sentSubjects.cend());
    const qsizetype lost = (onServer - subjects).size();
    const qsizetype unknown = (subjects - onServer).size();
    EXPECT_EQ(lost, 0);
    EXPECT_EQ(duplicated, 0);
    EXPECT_EQ(unknown, 0);
    EXPECT_EQ(imap->unsavedChecks, 0);
    EXPECT_EQ(messageKeys(storage->persisted.last().messages), messageKeys([&] {
                  QList<MailMessage> held;
                  for (const MessageRef &message : controller.state().messages) held.append(*message);
                  return held;
              }()));

    std::printf("fault soak: rounds %d, connections %d, faults injected %d (cuts %d, stalls %d, delayed %d), "
                "synchronisations ending in failure %d, pages completed %d, calls failed %d, "
                "messages on the server %lld, held before the clean synchronisation %lld, "
                "lost %lld, duplicated %d, unknown %lld, completed pages not saved %d, %.1f s\n",
                roundsRun, faults.connections, faults.faults(), faults.cuts, faults.stalls, faults.delayed,
                failedSyncs, imap->completedPages, imap->failedCalls, static_cast<long long>(onServer.size()),
                static_cast<long long>(beforeCleanSync), static_cast<long long>(lost), duplicated,
                static_cast<long long>(unknown), imap->unsavedChecks, clock.elapsed() / 1000.0);
    std::fflush(stdout);
    // The soak is only a soak when faults really happened.
    if (faults.connections >= 5) {
        EXPECT_GT(faults.cuts, 0);
    }
}

TEST(FaultSoak, ACutWhileTheMessageIsTransferredFailsLeavesNoCopyAndTheRetrySendsOnce)
{
    const std::optional<SmtpServerState> smtp = SmtpServerState::read();
    ASSERT_TRUE(smtp.has_value()) << "no SMTP test server state: run through ctest";
    const int sends = environmentNumber("TAVRI_FAULT_SOAK_SENDS", 1);
    const quint32 seed = soakSeed();
    QRandomGenerator random(seed);
    std::printf("send soak seed %u\n", seed);

    FaultProxy proxy(QStringLiteral("127.0.0.1"), smtp->implicitPort);
    FakeHomeScreen screen;
    MailboxControllerServices services;
    services.screen = &screen;
    services.imapClient = std::make_shared<FakeMailServer>();
    services.mailSender = std::make_shared<TavriSmtpSender>(20s, 20s, smtp->ca);
    services.storage = std::make_shared<FakeMailboxStorage>();
    MailboxController controller(std::move(services));

    TavriLoginResult account;
    account.success = true;
    account.email = smtp->user;
    account.password = smtp->password;
    account.settings.incomingHost = QStringLiteral("127.0.0.1");
    account.settings.smtpHost = QStringLiteral("127.0.0.1");
    account.settings.smtpPort = proxy.port();
    account.settings.smtpUseSsl = true;
    controller.addAccount(account);

    // About 300 KB of text: the greeting, TLS, AUTH and the envelope take a
    // few KB, so a cut between 40 and 250 KB towards the server falls
    // inside the message data.
    QString body;
    for (int line = 0; body.size() < 300'000; ++line)
        body += QStringLiteral("Linha %1 de um relatório longo, enviada para testar cortes de conexão.\n").arg(line);

    int failuresReported = 0, copiesAfterFailure = 0, deliveredAfterFailure = 0, deliveredOnRetry = 0,
        copiesAfterRetry = 0;
    for (int send = 0; send < sends; ++send) {
        const QString marker = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const OutgoingMailDraft draft{{QStringLiteral("ana@exemplo.com.br")}, QStringLiteral("Corte ") + marker, body, {}};

        const int cutsBefore = proxy.counts().cuts;
        const qint64 cutAt = 40'000 + random.bounded(210'000);
        const bool reset = random.bounded(2) == 0;
        proxy.setPlanner([cutAt, reset] {
            return ConnectionFault::cut(ConnectionFault::Direction::toServer, cutAt, reset);
        });
        const MailSendResult failed = runTask(controller.sendMessage(draft));
        ASSERT_EQ(proxy.counts().cuts, cutsBefore + 1) << "the planned cut did not happen";
        EXPECT_FALSE(failed.success) << failed.message.toStdString();
        EXPECT_FALSE(failed.message.isEmpty());
        failuresReported += failed.success ? 0 : 1;
        if (send == 0)
            std::printf("send soak: the user reads \"%s\"\n", qPrintable(failed.message));
        copiesAfterFailure += sentCopies(controller, marker);
        deliveredAfterFailure += smtp->delivered(marker);

        proxy.setPlanner({});
        const MailSendResult retried = runTask(controller.sendMessage(draft));
        EXPECT_TRUE(retried.success) << retried.message.toStdString();
        deliveredOnRetry += smtp->delivered(marker);
        copiesAfterRetry += sentCopies(controller, marker);
    }
    EXPECT_EQ(failuresReported, sends);
    EXPECT_EQ(copiesAfterFailure, 0);
    EXPECT_EQ(deliveredAfterFailure, 0);
    EXPECT_EQ(deliveredOnRetry, sends);
    EXPECT_EQ(copiesAfterRetry, sends);
    std::printf("send soak: sends %d, cut during the message data %d, failures reported %d, sent copies after a "
                "failure %d, delivered after a failure %d, delivered after the retry %d, sent copies after the retry %d\n",
                sends, proxy.counts().cuts, failuresReported, copiesAfterFailure, deliveredAfterFailure,
                deliveredOnRetry, copiesAfterRetry);
    std::fflush(stdout);
}
