// The conversation against a real Dovecot over TLS on loopback. Each test has
// its own user, so the tests can run in parallel.
#include "imap/imap_authenticator.h"

#include "support/dovecot_test_server.h"
#include "support/qt_gtest_printers.h"
#include "support/run_task.h"

#include <QTcpServer>

#include <gtest/gtest.h>

namespace {

QByteArray testMail(int number, const QByteArray &extraBody = {})
{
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
        authenticator.setCommandObserver(
            [this](const QString &tag, const QString &command) { commands.append(tag + ' ' + command); });
        return runTask(authenticator.login(std::move(request)));
    }
    TavriLoginResult login(TavriLoginRequest request) { return login(std::move(request), dovecot.connectionOptions()); }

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
    EXPECT_EQ(commands, (QStringList{loginCommand(user), "a003 SELECT \"INBOX\"", "a004 LOGOUT"}));
}

TEST_F(DovecotConversation, ServerCertificateNotTrustedGivesTheSecureConnectionMessage)
{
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
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closed.settings.incomingPort = probe.serverPort();
    }

    const TavriLoginResult result = login(closed);

    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message,
              "Não foi possível conectar ao servidor deste email. Verifique o email, a internet e tente novamente.");
}
