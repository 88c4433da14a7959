// New mail by itself against a real Dovecot: a message appended through
// another connection reaches the list through IDLE (or polling), a desktop
// notice goes to the notification service on the private session bus, and
// the watch comes back after the server goes away for a while.

#include "app/freedesktop_notifier.h"
#include "controller_fakes.h"
#include "imap/imap_authenticator.h"
#include "imap/inbox_watch.h"
#include "support/dovecot_test_server.h"
#include "support/fault_proxy.h"
#include "support/run_task.h"

#include <QCoro/QCoroTimer>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;

// A notification service for the test's own session bus: records each
// Notify call and answers ids as a desktop would.
class FakeNotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString appName;
        uint replacesId;
        QString summary;
        QString body;
        QStringList actions;
    };
    QList<Call> calls;
    uint lastId = 0;

public slots:
    uint Notify(const QString &appName, uint replacesId, const QString &, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &, int)
    {
        calls.append({appName, replacesId, summary, body, actions});
        lastId = replacesId != 0 ? replacesId : lastId + 1;
        return lastId;
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    void CloseNotification(uint) {}
};

namespace {

const QString serviceName = QStringLiteral("org.freedesktop.Notifications");

QByteArray plainMail(int number)
{
    return QStringLiteral("From: Remetente %1 <r%1@tavri.test>\r\n"
                          "To: destino@tavri.test\r\n"
                          "Subject: Mensagem %1 <urgente> & cia\r\n"
                          "Date: %2\r\n"
                          "MIME-Version: 1.0\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n"
                          "\r\n"
                          "Corpo da mensagem %1.\r\n")
        .arg(number)
        .arg(QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date))
        .toUtf8();
}

bool holdsSubject(const MessageList &messages, int number)
{
    const QString subject = QStringLiteral("Mensagem %1 <urgente> & cia").arg(number);
    return std::any_of(messages.begin(), messages.end(), [&](const MessageRef &m) { return m->subject == subject; });
}

double median(QList<qint64> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? double(values[n / 2]) : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

struct WatchDovecotTest : ::testing::Test {
    DovecotTestServer dovecot = DovecotTestServer::fromEnvironmentOfBuild();
    QDBusConnection serviceBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-notifications"));
    FakeNotificationService service;
    std::unique_ptr<FaultProxy> proxy;
    std::unique_ptr<ControllerHarness> harness;
    QString user;

    void SetUp() override
    {
        ASSERT_TRUE(dovecot.isRunning()) << "the dovecot fixture did not start the server";
        ASSERT_TRUE(serviceBus.isConnected()) << "no session bus: run the test inside dbus-run-session";
        ASSERT_TRUE(serviceBus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                              QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serviceBus.registerService(serviceName));
        user = QStringLiteral("watch-%1@tavri.test").arg(QString::fromLatin1(
            ::testing::UnitTest::GetInstance()->current_test_info()->name()).toLower());
        ASSERT_TRUE(dovecot.resetUser(user));
    }

    void TearDown() override
    {
        if (harness) {
            // No check starts any more, and the one running finishes: a
            // conversation left behind would outlive the test.
            runTask(harness->controller->changeNewMailCheck(NewMailCheck::manualOnly));
            QTest::qWaitFor([&] { return !harness->controller->state().syncing; }, 10000);
        }
        harness.reset();
        QTest::qWait(50);  // conversations ended by the controller finish their teardown
        proxy.reset();
        serviceBus.unregisterService(serviceName);
        serviceBus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    }

    // A controller over the real clients; `watching` false: polling only.
    void start(bool watching, std::chrono::milliseconds intervalMinute, TavriAccountSettings settings)
    {
        const ImapConnectionOptions options = dovecot.connectionOptions();
        harness = std::make_unique<ControllerHarness>([&](MailboxControllerServices &services) {
            services.imapClient = std::make_shared<TavriImapAuthenticator>(options);
            services.pause = [](std::chrono::milliseconds duration) -> QCoro::Task<void> {
                co_await QCoro::sleepFor(duration);
            };
            if (watching) {
                ImapConnectionOptions watchOptions = options;
                watchOptions.maxReplyMemory = inboxWatchReplyMemory;
                services.makeInboxWatch = [watchOptions]() -> std::shared_ptr<InboxWatch> {
                    return std::make_shared<ImapInboxWatch>(watchOptions);
                };
            }
            services.watchRetryPauses = {200ms, 500ms, 1s};
            services.checkIntervalMinute = intervalMinute;
            services.notifier = std::make_shared<FreedesktopNotifier>();
        });
        SavedState &state = harness->storage->toRestore.state;
        state.accounts = {user};
        state.activeAccount = user;
        state.passwords.insert(accountKey(user), DovecotTestServer::password);
        state.accountSettings.insert(accountKey(user), settings);
        harness->controller->initState();
        harness->screen.pendingFrameCallbacks.clear();
        runTask(harness->controller->syncInbox());
        harness->controller->newMail()->setWindowActive(false);
    }

    MailboxController &controller() { return *harness->controller; }

    // Appends message `number` and answers how long it took to reach the
    // list; -1 when it did not within `limit`.
    qint64 appendAndWait(int number, int limitMs = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        if (!dovecot.append(user, QStringLiteral("INBOX"), plainMail(number))) return -1;
        if (!QTest::qWaitFor([&] { return holdsSubject(controller().state().messages, number); }, limitMs)) return -1;
        return clock.elapsed();
    }
};

} // namespace

TEST_F(WatchDovecotTest, AppendedMailArrivesThroughIdleAndTheDesktopIsTold)
{
    start(true, 1min, dovecot.accountSettings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller().inboxWatcher().idling(); }, 5000));

    QList<qint64> times;
    for (int number = 1; number <= 10; ++number) {
        const qint64 elapsed = appendAndWait(number);
        ASSERT_GE(elapsed, 0) << "message " << number << " did not arrive within 5 s";
        times.append(elapsed);
        // The notice follows the end of the check's synchronisation (the
        // spam mailbox too), which on a loaded machine can be seconds after
        // the row shows.
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.calls.size() == number; }, 10000)) << number;
    }
    std::printf("[ LATENCY  ] APPEND to row through IDLE: median %.0f ms of 10 (min %lld, max %lld)\n",
                median(times), *std::min_element(times.begin(), times.end()),
                *std::max_element(times.begin(), times.end()));

    const FakeNotificationService::Call &first = service.calls.first();
    EXPECT_EQ(first.appName, QStringLiteral("TAVRIMAIL"));
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.summary, QStringLiteral("Remetente 1"));
    EXPECT_EQ(first.body, QStringLiteral("Mensagem 1 &lt;urgente&gt; &amp; cia"));
    EXPECT_TRUE(first.actions.contains(QStringLiteral("default")));
    // Each later notice replaces the one before.
    EXPECT_EQ(service.calls.last().replacesId, 1u);
    EXPECT_EQ(controller().newMail()->windowTitle(), QStringLiteral("TAVRIMAIL (10)"));

    // With the window active the list changes and the desktop hears nothing.
    controller().newMail()->setWindowActive(true);
    ASSERT_GE(appendAndWait(11), 0);
    QTest::qWait(300);
    EXPECT_EQ(service.calls.size(), 10);
    EXPECT_EQ(controller().newMail()->windowTitle(), QStringLiteral("TAVRIMAIL"));

    // The yardstick, in the same run: the same APPEND followed at once by
    // the user's own synchronisation, with nothing watching.
    runTask(controller().changeNewMailCheck(NewMailCheck::manualOnly));
    ASSERT_FALSE(controller().inboxWatcher().active());
    QList<qint64> manual;
    for (int number = 12; number <= 21; ++number) {
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(dovecot.append(user, QStringLiteral("INBOX"), plainMail(number)));
        runTask(controller().syncInbox());
        ASSERT_TRUE(holdsSubject(controller().state().messages, number));
        manual.append(clock.elapsed());
    }
    std::printf("[ LATENCY  ] APPEND then an immediate manual sync: median %.0f ms of 10; IDLE / manual = %.2f\n",
                median(manual), median(times) / median(manual));
}

TEST_F(WatchDovecotTest, PollingAloneBringsMailAtTheChosenInterval)
{
    // Polling only, one "minute" of the setting lasting 60 ms: a check every
    // 300 ms at the default of 5 minutes.
    start(false, 60ms, dovecot.accountSettings());
    QList<qint64> times;
    for (int number = 1; number <= 10; ++number) {
        // Each check is a whole synchronisation (login, pages, pauses): on a
        // loaded machine one can outlast several intervals.
        const qint64 elapsed = appendAndWait(number, 15000);
        ASSERT_GE(elapsed, 0) << "message " << number << " did not arrive";
        times.append(elapsed);
    }
    std::printf("[ LATENCY  ] APPEND to row by polling every 300 ms: median %.0f ms of 10\n", median(times));
    EXPECT_TRUE(QTest::qWaitFor([&] { return service.calls.size() >= 1; }, 10000));
    EXPECT_FALSE(controller().inboxWatcher().conversationOpen());
}

TEST_F(WatchDovecotTest, TheWatchComesBackAfterTheServerWasGone)
{
    proxy = std::make_unique<FaultProxy>(dovecot.host(), dovecot.port());
    auto down = std::make_shared<bool>(false);
    bool &serverDown = *down;
    proxy->setPlanner([down] {
        return *down ? ConnectionFault::cut(ConnectionFault::Direction::toClient, 0, true) : ConnectionFault::none();
    });
    TavriAccountSettings settings = dovecot.accountSettings();
    settings.incomingPort = proxy->port();
    start(true, 1min, settings);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller().inboxWatcher().idling(); }, 5000));
    const int connectionsBefore = proxy->counts().connections;

    // Down for 1.5 s: every connection is cut, new ones too.
    serverDown = true;
    proxy->closeAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller().inboxWatcher().idling(); }, 2000));
    QTest::qWait(1500);
    serverDown = false;

    // Back within the pauses (200 ms, 500 ms, 1 s, 1 s ...).
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller().inboxWatcher().idling(); }, 5000));
    EXPECT_GE(proxy->counts().connections - connectionsBefore, 2);
    ASSERT_GE(appendAndWait(1), 0);
}

#include "controller_watch_dovecot_test.moc"
