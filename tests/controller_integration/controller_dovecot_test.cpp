// The mailbox controller over the real IMAP client and a real Dovecot:
// synchronisation pages, removed messages, account switches during a
// synchronisation, whole-message fetches and account deletion.

#include "controller_fakes.h"
#include "imap/imap_authenticator.h"
#include "support/dovecot_test_server.h"
#include "support/run_task.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

namespace {

// The real client, watched: every request and the size of its answer, and a
// hook that runs while a chosen call waits for the server.
struct WatchedImapClient : ImapClient {
    // login() copies this pointer into a local, so the real client lives until its answer arrives.
    // The wrapper itself is used after the wait too, so it must outlive each call.
    std::shared_ptr<TavriImapAuthenticator> real;
    QList<TavriLoginRequest> requests;
    // Filled when an answer arrives, while requests is filled when a call starts. The two lists
    // line up by index only when calls do not overlap.
    QList<qsizetype> answerSizes;
    // Fires once, on the next login() that gets its answer. Set it just before the call under
    // test.
    std::function<void()> duringFirstSyncCall;

    explicit WatchedImapClient(ImapConnectionOptions options)
        : real(std::make_shared<TavriImapAuthenticator>(std::move(options)))
    {
    }

    QCoro::Task<TavriLoginResult> login(TavriLoginRequest request) override
    {
        // The copy must be taken here: the request is moved into the real client two lines below.
        requests.append(request);
        const std::shared_ptr<TavriImapAuthenticator> client = real;
        TavriLoginResult result = co_await client->login(std::move(request));
        // The answer is already here, but the caller is still suspended and has not seen it, so
        // whatever the hook changes happens in the middle of the caller's synchronisation. The
        // hook is taken out and the member cleared before it runs, so a login started by the hook
        // cannot fire it again. A moved-from std::function has no guaranteed state, hence the
        // explicit nullptr.
        if (duringFirstSyncCall) {
            auto hook = std::move(duringFirstSyncCall);
            duringFirstSyncCall = nullptr;
            hook();
        }
        answerSizes.append(result.messages.size());
        co_return result;
    }

    int wholeFetches() const
    {
        // A request counts as a whole-message fetch when it names a single message in onlyUid.
        int count = 0;
        for (const TavriLoginRequest &request : requests) count += request.onlyUid ? 1 : 0;
        return count;
    }
};

QByteArray plainMail(int number)
{
    // The first arg() fills every %1, the second then fills %2. The date is the current time,
    // which keeps the message inside the seven-day period that addAccount asks for.
    return QStringLiteral("From: Remetente %1 <r%1@tavri.test>\r\n"
                          "To: destino@tavri.test\r\n"
                          "Subject: Mensagem %1\r\n"
                          "Date: %2\r\n"
                          "MIME-Version: 1.0\r\n"
                          "Content-Type: text/plain; charset=utf-8\r\n"
                          "\r\n"
                          "Corpo da mensagem %1.\r\n")
        .arg(number)
        .arg(QDateTime::currentDateTimeUtc().toString(Qt::RFC2822Date))
        .toUtf8();
}

// A multipart message of about 60 KB: its first 32,000 octets end inside
// the attachment, before the closing boundary.
QByteArray largeMultipartMail()
{
    QByteArray mail = "From: Remetente <r@tavri.test>\r\n"
                      "Subject: Relatorio grande\r\n"
                      "MIME-Version: 1.0\r\n"
                      "Content-Type: multipart/mixed; boundary=\"limite\"\r\n"
                      "\r\n"
                      "--limite\r\n"
                      "Content-Type: text/plain; charset=utf-8\r\n"
                      "\r\n"
                      "Segue o relatorio.\r\n"
                      "--limite\r\n"
                      "Content-Type: application/pdf; name=\"relatorio.pdf\"\r\n"
                      "Content-Disposition: attachment; filename=\"relatorio.pdf\"\r\n"
                      "Content-Transfer-Encoding: base64\r\n"
                      "\r\n";
    // 45,000 bytes divide evenly by 3, so the base64 text is exactly 60,000 characters without
    // padding.
    const QByteArray content(45000, 'P');
    const QByteArray encoded = content.toBase64();
    // 60,000 characters make 789 full lines of 76 and one of 36. With 790 line ends of two octets
    // the attachment takes 61,580 octets. The last CRLF also puts the closing boundary at the
    // start of a line, where MIME requires it.
    for (qsizetype i = 0; i < encoded.size(); i += 76) mail += encoded.mid(i, 76) + "\r\n";
    mail += "--limite--\r\n";
    return mail;
}

QString uniqueUser(const char *name)
{
    // The process id keeps test processes running at the same time out of each other's mailboxes.
    // Within one process the same name gives the same address, so each test picks its own names.
    return QStringLiteral("%1-%2@tavri.test").arg(QLatin1String(name)).arg(QCoreApplication::applicationPid());
}

// The controller is declared last and therefore destroyed first, while the screen it holds by raw
// pointer and the pauses list its callback writes to still exist.
struct DovecotControllerTest : ::testing::Test {
    DovecotTestServer dovecot = DovecotTestServer::fromEnvironmentOfBuild();
    FakeHomeScreen screen;
    std::shared_ptr<FakeMailboxStorage> storage = std::make_shared<FakeMailboxStorage>();
    std::shared_ptr<WatchedImapClient> imap;
    QList<std::chrono::milliseconds> pauses;
    std::unique_ptr<MailboxController> controller;

    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // null controller.
        ASSERT_TRUE(dovecot.isRunning()) << "the dovecot fixture did not start the server";
        imap = std::make_shared<WatchedImapClient>(dovecot.connectionOptions());
        MailboxControllerServices services;
        services.screen = &screen;
        services.imapClient = imap;
        services.mailSender = std::make_shared<FakeMailSender>();
        services.storage = storage;
        // Records the pause and then really sleeps, so the tests take the controller's true
        // delays. The captured `this` lives in the lambda object and is read only before the
        // co_await; the duration is a parameter and lives in the coroutine frame.
        services.pause = [this](std::chrono::milliseconds duration) -> QCoro::Task<void> {
            pauses.append(duration);
            co_await QCoro::sleepFor(duration);
        };
        controller = std::make_unique<MailboxController>(std::move(services));
    }

    // Logs in as the account form does and hands the result to the controller.
    void addAccount(const QString &user)
    {
        TavriLoginRequest request;
        request.email = user;
        request.password = DovecotTestServer::password;
        request.settings = dovecot.accountSettings();
        request.syncPeriodDays = 7;
        // Goes to the real client directly, so this login is never recorded. Mail already in the
        // mailbox comes in with this result; mail appended afterwards is new to the next
        // synchronisation.
        const TavriLoginResult result = runTask(imap->real->login(request));
        // A failed ASSERT leaves only this helper, not the calling test, which goes on with its
        // next line.
        ASSERT_TRUE(result.success) << result.message.toStdString();
        controller->addAccount(result);
        screen.pendingFrameCallbacks.clear();  // no follow-up synchronisation here
        // Recording starts afresh, so requests[0] in a test is the first request after the account
        // was added.
        imap->requests.clear();
        imap->answerSizes.clear();
        storage->persisted.clear();
    }

    // Subjects are numbered from firstNumber: a count of 2 from 100 gives "Mensagem 100" and
    // "Mensagem 101".
    void appendPlainMails(const QString &user, int count, int firstNumber = 1)
    {
        QList<TestMailToAppend> mails;
        for (int i = 0; i < count; ++i) mails.append({plainMail(firstNumber + i), {}, {}});
        ASSERT_TRUE(dovecot.append(user, QStringLiteral("INBOX"), mails));
    }
};

} // namespace

TEST_F(DovecotControllerTest, FortyFiveNewMessagesComeInThreeInboxPagesAndOneSpamPass)
{
    const QString ana = uniqueUser("sync45");
    ASSERT_TRUE(dovecot.resetUser(ana));
    addAccount(ana);  // the empty mailbox: nothing fetched yet
    appendPlainMails(ana, 45);

    runTask(controller->syncInbox());

    // Must stop the test on failure, because requests[3] is read below.
    ASSERT_EQ(imap->requests.size(), 4) << screen.snackTexts().join(" | ").toStdString();
    // 45 messages arrive as 20, 20 and 5 from the inbox, then 0 from spam. The two pauses checked
    // below fall between the three inbox pages; none comes before the spam request.
    EXPECT_EQ(imap->answerSizes, (QList<qsizetype>{20, 20, 5, 0}));
    EXPECT_EQ(imap->requests[3].folderKind, ImapFolderKind::spam);
    EXPECT_EQ(pauses, (QList<std::chrono::milliseconds>{std::chrono::milliseconds(400),
                                                       std::chrono::milliseconds(400)}));
    EXPECT_EQ(screen.snackTexts(), QStringList{"45 email(s) sincronizado(s)."});
    const MessageList &messages = controller->state().messages;
    ASSERT_EQ(messages.size(), 45);
    // Strictly falling uids prove both the order, newest first, and that no page delivered a
    // message twice.
    for (qsizetype i = 1; i < messages.size(); ++i) EXPECT_GT(messages[i - 1]->uid, messages[i]->uid);
    EXPECT_EQ(messages.first()->subject, QStringLiteral("Mensagem 45"));
    EXPECT_EQ(storage->persisted.size(), 4);
}

TEST_F(DovecotControllerTest, AMessageRemovedInTheAppDoesNotComeBack)
{
    const QString ana = uniqueUser("removed");
    ASSERT_TRUE(dovecot.resetUser(ana));
    appendPlainMails(ana, 3);
    addAccount(ana);
    ASSERT_EQ(controller->state().messages.size(), 3);

    // A copy of the reference, not a reference into the list, because the deletion changes that
    // list and the uid is still needed afterwards.
    const MessageRef removed = controller->state().messages[1];
    controller->deleteMessageLocally(removed);
    runTask(controller->syncInbox());

    EXPECT_EQ(screen.snackTexts().last(), QStringLiteral("Entrada e Spam sincronizados."));
    ASSERT_EQ(controller->state().messages.size(), 2);
    for (const MessageRef &message : controller->state().messages) EXPECT_NE(message->uid, removed->uid);
    // The removed uid is still sent as known, which is why the server's copy is not delivered as
    // new.
    EXPECT_TRUE(imap->requests[0].knownUids.contains(removed->uid));
}

TEST_F(DovecotControllerTest, PagesArrivingAfterASwitchAreFiledUnderTheFirstAccount)
{
    const QString ana = uniqueUser("switch-a");
    const QString bruno = uniqueUser("switch-b");
    ASSERT_TRUE(dovecot.resetUser(ana));
    ASSERT_TRUE(dovecot.resetUser(bruno));
    // Numbers from 100 keep these subjects apart from the 1 to 25 of the other account.
    appendPlainMails(bruno, 2, 100);
    addAccount(bruno);
    // Added last, so this is the active account when the synchronisation starts.
    addAccount(ana);
    appendPlainMails(ana, 25);

    // The switch happens after the first page of 20 is fetched and before the controller handles
    // it, so both that page and the remaining 5 arrive under another active account.
    imap->duringFirstSyncCall = [&] { controller->switchAccount(bruno); };
    runTask(controller->syncInbox());

    EXPECT_EQ(controller->state().activeAccount, bruno);
    ASSERT_EQ(controller->state().messages.size(), 2);
    for (const MessageRef &message : controller->state().messages)
        EXPECT_TRUE(message->subject == "Mensagem 100" || message->subject == "Mensagem 101");
    EXPECT_EQ(controller->state().accountMessages.value(accountKey(ana)).size(), 25);
    // The pages requested after the switch must still log in as the account the synchronisation
    // began with.
    for (const TavriLoginRequest &request : imap->requests) EXPECT_EQ(request.email, ana);
    EXPECT_EQ(storage->persisted.last().accountMessages.value(accountKey(ana)).size(), 25);
    EXPECT_EQ(storage->persisted.last().accountMessages.value(accountKey(bruno)).size(), 2);
}

TEST_F(DovecotControllerTest, AMessageCutAt32000OctetsIsFetchedWholeOnceThenServedFromTheCache)
{
    const QString ana = uniqueUser("whole");
    ASSERT_TRUE(dovecot.resetUser(ana));
    ASSERT_TRUE(dovecot.append(ana, QStringLiteral("INBOX"), largeMultipartMail()));
    addAccount(ana);
    ASSERT_EQ(controller->state().messages.size(), 1);
    // A copy of the message itself, so the last check can compare the controller's list with its
    // state before the fetches.
    const MailMessage stored = *controller->state().messages.first();
    ASSERT_LE(stored.rawBody.size(), 32000);

    const MailMessageDetails first = runTask(controller->loadMessageDetails(stored));
    EXPECT_EQ(imap->wholeFetches(), 1);
    EXPECT_GT(first.message.rawBody.size(), 60000);
    EXPECT_TRUE(first.message.rawBody.toString().contains(QStringLiteral("--limite--")));
    ASSERT_EQ(first.attachments.size(), 1);
    EXPECT_EQ(first.attachments[0].bytes, QByteArray(45000, 'P'));

    // The same cut message is passed again. The fetch count stays at 1, so the whole text comes
    // from what the controller kept, while its message list still holds the cut body.
    const MailMessageDetails again = runTask(controller->loadMessageDetails(stored));
    EXPECT_EQ(imap->wholeFetches(), 1);
    EXPECT_EQ(again.message.rawBody, first.message.rawBody);
    EXPECT_EQ(controller->state().messages.first()->rawBody, stored.rawBody);
}

TEST_F(DovecotControllerTest, DeletingTheActiveAccountActivatesTheNextOneWithoutASync)
{
    const QString ana = uniqueUser("delete-a");
    const QString bruno = uniqueUser("delete-b");
    ASSERT_TRUE(dovecot.resetUser(ana));
    ASSERT_TRUE(dovecot.resetUser(bruno));
    appendPlainMails(ana, 2);
    appendPlainMails(bruno, 1, 50);
    addAccount(ana);
    addAccount(bruno);

    EXPECT_TRUE(runTask(controller->deleteAccount(bruno)));
    // Runs the frame callbacks and then the queued events before the checks, so that a
    // synchronisation scheduled by the deletion would show up in requests.
    screen.finishFrame();
    QCoreApplication::processEvents();

    EXPECT_EQ(controller->state().activeAccount, ana);
    EXPECT_EQ(controller->state().accounts, QStringList{ana});
    // Both messages came with the login in addAccount; with no request made, they can only come
    // from what the controller already held.
    EXPECT_EQ(controller->state().messages.size(), 2);
    EXPECT_TRUE(imap->requests.isEmpty());
    EXPECT_EQ(storage->deletedPasswords, QStringList{bruno});
    EXPECT_EQ(screen.snackTexts().last(), QStringLiteral("Conta ") + bruno + QStringLiteral(" removida."));
}
