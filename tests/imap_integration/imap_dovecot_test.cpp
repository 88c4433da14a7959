// The conversation against a real Dovecot over TLS on loopback. Each test has
// its own user, so the tests can run in parallel.
#include "imap/imap_authenticator.h"

#include "support/dovecot_test_server.h"
#include "support/qt_gtest_printers.h"
#include "support/run_task.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

// Logs in to a live server through TavriImapAuthenticator and checks both the commands that went
// out and the messages that came back. The fixture resets the test's own user, and the login
// helper runs the coroutine to its end while an observer copies the commands into one list. The
// expected UIDs rest on that reset: mails appended to a fresh mailbox get UIDs 1, 2, 3 and so on
// in order of appending. Fetches of a single message go through an authenticator without the
// observer, so they add nothing to the list.
QByteArray testMail(int number, const QByteArray &extraBody = {})
{
    // Lines end in a bare LF here; comparing with what the server sends needs the CRLF form. The
    // Date header is the same for all mails, so it can't tell old from new.
    return "From: Remetente " + QByteArray::number(number) + " <r" + QByteArray::number(number)
           + "@tavri.test>\nTo: ana@tavri.test\nSubject: Mensagem " + QByteArray::number(number)
           + "\nDate: Fri, 1 Mar 2024 10:00:00 +0000\nContent-Type: text/plain; charset=utf-8\n\nTexto da mensagem "
           + QByteArray::number(number) + ".\n" + extraBody;
}

class DovecotConversation : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dovecot.isRunning()) << "the dovecot CTest fixture did not start the server";
        user = QStringLiteral("%1@tavri.test")
                   .arg(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
                            .toLower());
        ASSERT_TRUE(dovecot.resetUser(user));
    }

    TavriLoginRequest request() const
    {
        TavriLoginRequest request;
        request.email = user;
        request.password = DovecotTestServer::password;
        request.settings = dovecot.accountSettings();
        return request;
    }

    TavriLoginResult login(TavriLoginRequest request, ImapConnectionOptions options)
    {
        TavriImapAuthenticator authenticator(std::move(options));
        // Commands are kept as tag, space, command, with the password in clear, which loginCommand
        // relies on. The authenticator is local, but runTask returns after the login is over, so
        // it outlives the coroutine.
        authenticator.setCommandObserver(
            [this](const QString &tag, const QString &command) { commands.append(tag + ' ' + command); });
        return runTask(authenticator.login(std::move(request)));
    }
    TavriLoginResult login(TavriLoginRequest request) { return login(std::move(request), dovecot.connectionOptions()); }

    // ASSERT_TRUE needs a void function, and its failure returns from this helper, not from the
    // test.
    void appendNumbered(const QString &mailbox, int count)
    {
        QList<TestMailToAppend> mails;
        for (int number = 1; number <= count; ++number)
            mails.append({testMail(number), {}, {}});
        ASSERT_TRUE(dovecot.append(user, mailbox, mails));
    }

    static QList<qint64> uidsOf(const QList<MailMessage> &messages)
    {
        QList<qint64> uids;
        for (const MailMessage &message : messages)
            uids.append(message.uid);
        return uids;
    }

    static QString loginCommand(const QString &user)
    {
        return QStringLiteral("a001 LOGIN \"%1\" \"%2\"").arg(user, DovecotTestServer::password);
    }

    DovecotTestServer dovecot = DovecotTestServer::fromEnvironmentOfBuild();
    QString user;
    // Grows with each login made through the helper; a new fixture object per test starts it
    // empty.
    QStringList commands;
};

} // namespace

TEST_F(DovecotConversation, WrongPasswordIsRefusedWithoutLogout)
{
    TavriLoginRequest wrong = request();
    wrong.password = QStringLiteral("senha-errada");

    const TavriLoginResult result = login(wrong);

    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, "Email ou senha incorretos. Confira os dados e tente novamente.");
    EXPECT_FALSE(result.password.has_value());
    EXPECT_EQ(commands, QStringList{QStringLiteral("a001 LOGIN \"%1\" \"senha-errada\"").arg(user)});
}

TEST_F(DovecotConversation, EmptyMailboxSendsNoSearch)
{
    const TavriLoginResult result = login(request());

    ASSERT_TRUE(result.success) << result.message.toStdString();
    EXPECT_TRUE(result.messages.isEmpty());
    // Tags belong to steps and aren't a running count: a002 is for the LIST of the spam pass, so
    // it is missing here, and SELECT and UID SEARCH both use a003.
    EXPECT_EQ(commands, (QStringList{loginCommand(user), "a003 SELECT \"INBOX\"", "a004 LOGOUT"}));
}

TEST_F(DovecotConversation, ServerCertificateNotTrustedGivesTheSecureConnectionMessage)
{
    // Default options don't carry the test CA, so the handshake fails. The empty command list
    // below shows that the password isn't sent before the certificate is accepted.
    ImapConnectionOptions platformTrustOnly;

    const TavriLoginResult result = login(request(), platformTrustOnly);

    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, "Falha na conexão segura com o servidor. Tente novamente.");
    EXPECT_TRUE(commands.isEmpty());
}

TEST_F(DovecotConversation, ClosedPortGivesTheConnectionMessage)
{
    TavriLoginRequest closed = request();
    {
        // Port 0 makes the system pick a free port. The probe closes at the end of this block,
        // before the login, which leaves a port number with no listener behind it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closed.settings.incomingPort = probe.serverPort();
    }

    const TavriLoginResult result = login(closed);

    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message,
              "Não foi possível conectar ao servidor deste email. Verifique o email, a internet e tente novamente.");
}

TEST_F(DovecotConversation, NewestTwentyOfFortyFiveAreFetchedInOneCommandNewestFirst)
{
    appendNumbered(QStringLiteral("INBOX"), 45);

    const TavriLoginResult result = login(request());

    ASSERT_TRUE(result.success) << result.message.toStdString();
    EXPECT_EQ(result.message, "Conta adicionada com sucesso.");
    // Of UIDs 1 to 45 the newest twenty start at 45 - 20 + 1 = 26. The command lists them in
    // ascending order, while the result comes newest first. BODY.PEEK leaves the mails unread, and
    // <0.32000> asks for the first 32,000 octets.
    EXPECT_EQ(commands, (QStringList{loginCommand(user), "a003 SELECT \"INBOX\"", "a003 UID SEARCH ALL",
                                     "h1 UID FETCH 26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45 "
                                     "(UID INTERNALDATE BODY.PEEK[]<0.32000>)",
                                     "a004 LOGOUT"}));
    QList<qint64> newestFirst;
    for (qint64 uid = 45; uid >= 26; --uid)
        newestFirst.append(uid);
    EXPECT_EQ(uidsOf(result.messages), newestFirst);
    ASSERT_FALSE(result.messages.isEmpty());
    const MailMessage &newest = result.messages.first();
    EXPECT_EQ(newest.subject, "Mensagem 45");
    EXPECT_EQ(newest.senderEmail, "r45@tavri.test");
    EXPECT_EQ(newest.folder, "Entrada");
    EXPECT_EQ(newest.mailbox, "INBOX");
}

TEST_F(DovecotConversation, KnownUidsAreNotFetchedAgainAndThePeriodLimitsTheSearch)
{
    // Read once, so that the mail dates and the expected search date come from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    ASSERT_TRUE(dovecot.append(user, QStringLiteral("INBOX"),
                               {{testMail(1), {}, now.addDays(-60)},
                                {testMail(2), {}, now.addDays(-2)},
                                {testMail(3), {}, now.addDays(-1)},
                                {testMail(4), {}, now}}));
    // The search over seven days drops UID 1, which is 60 days old, and leaves 2, 3 and 4; the
    // known 4 is then taken out, so 2 and 3 are fetched.
    TavriLoginRequest recent = request();
    recent.syncPeriodDays = 7;
    recent.knownUids = {4};

    const TavriLoginResult result = login(recent);

    ASSERT_TRUE(result.success) << result.message.toStdString();
    EXPECT_TRUE(commands.contains("a003 UID SEARCH SINCE " + TavriImap::imapSearchDate(now.addDays(-7))));
    EXPECT_TRUE(commands.contains("h1 UID FETCH 2,3 (UID INTERNALDATE BODY.PEEK[]<0.32000>)")) << commands.join('\n').toStdString();
    EXPECT_EQ(uidsOf(result.messages), (QList<qint64>{3, 2}));
}

TEST_F(DovecotConversation, SpamPassFindsJunkThroughList)
{
    appendNumbered(QStringLiteral("Junk"), 2);
    TavriLoginRequest spam = request();
    spam.folderKind = ImapFolderKind::spam;

    const TavriLoginResult result = login(spam);

    ASSERT_TRUE(result.success) << result.message.toStdString();
    // Position 0 is the LOGIN. The LIST comes before the SELECT because the name of the spam
    // folder has to be found on the server.
    EXPECT_EQ(commands.mid(1, 2), (QStringList{"a002 LIST \"\" \"*\"", "a003 SELECT \"Junk\""}));
    EXPECT_EQ(uidsOf(result.messages), (QList<qint64>{2, 1}));
    for (const MailMessage &message : result.messages) {
        EXPECT_EQ(message.folder, "Spam");
        EXPECT_EQ(message.mailbox, "Junk");
    }
}

TEST_F(DovecotConversation, WholeMessageFetchByUidReturnsTheCompleteSource)
{
    QByteArray longBody;
    // A line has at least 52 bytes, so 1200 of them pass 62,000, well over the 32,000 octets of a
    // page fetch. The marker after them is in the source only if it was read to the end.
    for (int line = 0; line < 1200; ++line)
        longBody += "Linha " + QByteArray::number(line) + " de um texto comprido para passar do limite.\n";
    longBody += "FIM-DA-MENSAGEM\n";
    ASSERT_TRUE(dovecot.append(user, QStringLiteral("INBOX"), testMail(1, longBody)));

    const TavriLoginResult page = login(request());
    ASSERT_TRUE(page.success) << page.message.toStdString();
    ASSERT_EQ(page.messages.size(), 1);
    EXPECT_FALSE(page.messages.first().rawBody.toString().contains("FIM-DA-MENSAGEM")) << "the page fetch is partial";

    commands.clear();
    TavriImapAuthenticator authenticator(dovecot.connectionOptions());
    const TavriLoginResult whole = runTask(authenticator.fetchMessageByUid(
        user, QStringLiteral("INBOX"), DovecotTestServer::password, dovecot.accountSettings(), 1));

    ASSERT_TRUE(whole.success) << whole.message.toStdString();
    ASSERT_EQ(whole.messages.size(), 1);
    const MailMessage &message = whole.messages.first();
    EXPECT_EQ(message.uid, 1);
    EXPECT_TRUE(message.rawBody.toString().startsWith("From: Remetente 1"));
    EXPECT_TRUE(message.rawBody.toString().endsWith("FIM-DA-MENSAGEM"));
    EXPECT_FALSE(message.rawBody.toString().contains('\r'));
}

TEST_F(DovecotConversation, BodyLineThatLooksLikeAFetchResponseStaysInItsMessage)
{
    // A log pasted into a mail: its lines look exactly like the server's own.
    const QByteArray pasted = "Registro da sessao:\n* 2 FETCH (FLAGS (\\Seen))\n* 3 FETCH (UID 99 BODY[] {5}\nfim.\n";
    ASSERT_TRUE(dovecot.append(user, QStringLiteral("INBOX"), {{testMail(1), {}, {}}, {testMail(2, pasted), {}, {}}}));

    const TavriLoginResult page = login(request());

    ASSERT_TRUE(page.success) << page.message.toStdString();
    EXPECT_EQ(uidsOf(page.messages), (QList<qint64>{2, 1}));
    ASSERT_FALSE(page.messages.isEmpty());
    const MailMessage &message = page.messages.first();
    EXPECT_EQ(message.subject, "Mensagem 2");
    EXPECT_TRUE(message.rawBody.toString().endsWith("Texto da mensagem 2.\n" + QString::fromLatin1(pasted).trimmed()))
        << message.rawBody.toString().toStdString();
    // The pasted "* 2 FETCH (FLAGS (\Seen))" names this very message. Taken for a response of the
    // server, it would mark the mail as read.
    EXPECT_TRUE(message.unread);

    TavriImapAuthenticator authenticator(dovecot.connectionOptions());
    const TavriLoginResult whole = runTask(authenticator.fetchMessageByUid(
        user, QStringLiteral("INBOX"), DovecotTestServer::password, dovecot.accountSettings(), 2));

    ASSERT_TRUE(whole.success) << whole.message.toStdString();
    ASSERT_EQ(whole.messages.size(), 1);
    EXPECT_EQ(whole.messages.first().uid, 2);
    // This mail is far below 32,000 octets, so the partial fetch and the whole one must give the
    // same source.
    EXPECT_EQ(whole.messages.first().rawBody, message.rawBody);
}

TEST_F(DovecotConversation, FetchedSourcesAreExactlyTheServersOctets)
{
    // The page fetch cuts the long message at 32,000 octets in the middle of
    // a line, and the short one has no line break after its last line: in
    // both, the server's ")" right after the data is no part of the message.
    QByteArray longBody;
    for (int line = 0; longBody.size() < 52000; ++line)
        longBody += "Linha " + QByteArray::number(line) + " de um texto comprido, cortado no meio de trinta linhas\n";
    const QByteArray longMail = testMail(1, longBody);
    const QByteArray shortMail = testMail(2, "Abra\xC3\xA7os, sem quebra no fim (Ana)");
    ASSERT_TRUE(dovecot.append(user, QStringLiteral("INBOX"), {{longMail, {}, {}}, {shortMail, {}, {}}}));
    // CRLF is first reduced to LF, so a line break that is already CRLF doesn't turn into CR CR
    // LF.
    const auto onTheWire = [](QByteArray mail) { return mail.replace("\r\n", "\n").replace("\n", "\r\n"); };
    // Latin-1 maps each octet to one character, so the two UTF-8 octets of the ç stay two
    // characters, as they are in rawBody.
    const auto asFetched = [](const QByteArray &octets) {
        return QString::fromLatin1(octets).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed();
    };
    // The limit counts octets on the wire, where a line break takes two, so the cut has to be made
    // after the conversion to CRLF.
    const QByteArray prefix = onTheWire(longMail).first(32000);
    // A cut right after a line break would be hidden by the trimming and wouldn't test the middle
    // of a line.
    ASSERT_FALSE(prefix.endsWith('\n'));

    const TavriLoginResult page = login(request());

    ASSERT_TRUE(page.success) << page.message.toStdString();
    ASSERT_EQ(uidsOf(page.messages), (QList<qint64>{2, 1}));
    EXPECT_EQ(page.messages[0].rawBody, asFetched(onTheWire(shortMail)));
    EXPECT_EQ(page.messages[1].rawBody, asFetched(prefix));
    // The mail's own closing parenthesis has to stay, while the server's, right behind it, must
    // not appear.
    EXPECT_TRUE(page.messages[0].body.toString().endsWith(QStringLiteral("(Ana)")));

    TavriImapAuthenticator authenticator(dovecot.connectionOptions());
    const TavriLoginResult whole = runTask(authenticator.fetchMessageByUid(
        user, QStringLiteral("INBOX"), DovecotTestServer::password, dovecot.accountSettings(), 2));
    ASSERT_TRUE(whole.success) << whole.message.toStdString();
    ASSERT_EQ(whole.messages.size(), 1);
    EXPECT_EQ(whole.messages.first().rawBody, asFetched(onTheWire(shortMail)));
}
