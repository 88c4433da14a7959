// The sender's own paths that need no real SMTP server: checks before
// connecting, and servers on loopback that greet late or never answer.
#include "sending/tavri_smtp_sender.h"

#include "support/qt_gtest_printers.h"
#include "support/run_task.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Accepts connections and, depending on the script, greets and then stays
// silent. Counts the connections it saw.
class SilentSmtpServer {
public:
    // Listens on loopback with port 0, which lets the system pick a free port, so tests need no
    // fixed one. The sockets it accepts stay open as children of server_ and go away with it.
    explicit SilentSmtpServer(bool greet) : greet_(greet)
    {
        // The handler runs from the event loop, so a client is counted and greeted only while that
        // loop is turning. It takes connections until none is pending, which also covers several
        // arriving before it gets to run.
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                ++connections_;
                if (greet_)
                    socket->write("220 slow.test ESMTP\r\n");
            }
        });
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    }

    // Settings that point a sender at this server. The port is known only after listen, so it is
    // read from the socket here. SSL is off because the greeting is written as plain text, and an
    // implicit TLS client would expect a handshake instead.
    TavriAccountSettings settings() const
    {
        TavriAccountSettings settings;
        settings.smtpHost = QStringLiteral("127.0.0.1");
        settings.smtpPort = server_.serverPort();
        settings.smtpUseSsl = false;
        return settings;
    }
    int connections() const { return connections_; }

private:
    QTcpServer server_;
    bool greet_;
    int connections_ = 0;
};

// A draft that is valid unless the caller passes other recipients. It has no attachments, so no
// test here depends on files.
OutgoingMailDraft simpleDraft(QStringList recipients = {QStringLiteral("ana@exemplo.com.br")})
{
    return OutgoingMailDraft{std::move(recipients), QStringLiteral("Oi"), QStringLiteral("corpo"), {}};
}

TEST(TavriSmtpSender, anAddressWithoutDomainAndNoHostFailsWithoutNetwork)
{
    TavriSmtpSender sender(1s, 1s);
    // The default settings name no host and neither address has a single at sign, so
    // TavriSmtpSender::server throws EmailFormatError for both. Callers must still get an ordinary
    // failed result, worded for the operation they asked for.
    for (const char *address : {"sem-arroba", "a@b@c"}) {
        SCOPED_TRACE(address);
        const MailSendResult sent =
            runTask(sender.send(simpleDraft(), QString::fromUtf8(address), QStringLiteral("x"), TavriAccountSettings{}));
        EXPECT_FALSE(sent.success);
        EXPECT_EQ(sent.message, QStringLiteral("Não foi possível enviar o email. Confira a configuração SMTP."));
        const MailSendResult checked =
            runTask(sender.checkCredentials(QString::fromUtf8(address), QStringLiteral("x"), TavriAccountSettings{}));
        EXPECT_FALSE(checked.success);
        EXPECT_EQ(checked.message, QStringLiteral("Não foi possível validar o envio SMTP."));
    }
}

TEST(TavriSmtpSender, invalidAddressesAreReportedAndNothingIsSent)
{
    SilentSmtpServer server(true);
    TavriSmtpSender sender(1s, 1s);
    struct Case {
        const char *what;
        QString from;
        QStringList recipients;
        QString message;
    };
    // The expected messages quote the address unchanged, control characters included. The sender
    // with a line break yields two problems, one for the envelope and one for the From header,
    // joined by a single space.
    const Case cases[] = {
        {"non-printable recipient", QStringLiteral("eu@tavri.test"), {QStringLiteral("ana\u0007@exemplo.com.br")},
         QStringLiteral("Falha no envio SMTP: A recipient address is invalid.  ( <ana\u0007@exemplo.com.br>).")},
        {"no recipients", QStringLiteral("eu@tavri.test"), {},
         QStringLiteral("Falha no envio SMTP: Mail does not have any recipients.")},
        {"sender with a line break", QStringLiteral("eu@tavri.test\r\nX: y"), {QStringLiteral("ana@x.org")},
         QStringLiteral("Falha no envio SMTP: Envelope mail address is invalid.  eu@tavri.test\r\nX: y The from "
                        "address is invalid.  ( <eu@tavri.test\r\nX: y>)")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const MailSendResult result =
            runTask(sender.send(simpleDraft(c.recipients), c.from, QStringLiteral("x"), server.settings()));
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, c.message);
    }
    // The server was listening the whole time, so a count of zero shows that none of the three
    // drafts got as far as an accepted connection.
    EXPECT_EQ(server.connections(), 0);
}

TEST(TavriSmtpSender, aServerThatNeverGreetsIsARefusal)
{
    // The TCP connection succeeds but no 220 ever comes, so the one-second limit ends a
    // conversation that was connected and not greeted. That is classified as clientError and, with
    // no problems to quote, gives the general refusal sentence for both operations.
    SilentSmtpServer server(false);
    TavriSmtpSender sender(1s, 1s);
    const MailSendResult sent =
        runTask(sender.send(simpleDraft(), QStringLiteral("eu@tavri.test"), QStringLiteral("x"), server.settings()));
    EXPECT_EQ(sent.message, QStringLiteral("O servidor recusou o envio ou as credenciais SMTP."));
    const MailSendResult checked =
        runTask(sender.checkCredentials(QStringLiteral("eu@tavri.test"), QStringLiteral("x"), server.settings()));
    EXPECT_EQ(checked.message, QStringLiteral("O servidor recusou o envio ou as credenciais SMTP."));
    // One connection for the send and one for the check is the least that must arrive; the test
    // does not rule out more.
    EXPECT_GE(server.connections(), 2);
}

TEST(TavriSmtpSender, aServerThatStopsAnsweringTimesOut)
{
    // This server sends its 220 and then ignores the client. The observer has seen a greeting, so
    // the same time limit now leads to the timeout kind, whose sentence differs between send and
    // check.
    SilentSmtpServer server(true);
    TavriSmtpSender sender(1s, 1s);
    const MailSendResult sent =
        runTask(sender.send(simpleDraft(), QStringLiteral("eu@tavri.test"), QStringLiteral("x"), server.settings()));
    EXPECT_FALSE(sent.success);
    EXPECT_EQ(sent.message, QStringLiteral("O servidor demorou para enviar a mensagem."));
    const MailSendResult checked =
        runTask(sender.checkCredentials(QStringLiteral("eu@tavri.test"), QStringLiteral("x"), server.settings()));
    EXPECT_FALSE(checked.success);
    EXPECT_EQ(checked.message, QStringLiteral("O servidor SMTP demorou para responder."));
}

TEST(TavriSmtpSender, theCallerThreadKeepsRunningDuringACall)
{
    SilentSmtpServer server(true);
    TavriSmtpSender sender(1s, 1s);
    bool eventLoopRan = false;
    bool eventLoopRanBeforeTheResult = false;
    // Queued before the call starts, the timer can fire only once control is back in the event
    // loop.
    QTimer::singleShot(0, [&] { eventLoopRan = true; });
    // The lambda is kept in a named variable because a coroutine lambda finds its captures in the
    // closure object, not in the coroutine frame. Calling a temporary and awaiting it later would
    // leave those captures dangling.
    auto check = [&]() -> QCoro::Task<> {
        co_await sender.checkCredentials(QStringLiteral("eu@tavri.test"), QStringLiteral("x"), server.settings());
        // Copies the flag at the moment the call resumes. Reading eventLoopRan after runTask would
        // prove nothing, as the timer could have fired after the result.
        eventLoopRanBeforeTheResult = eventLoopRan;
    };
    // A call that blocked its caller would finish before the event loop got
    // a chance to run the zero-delay timer.
    runTask(check());
    EXPECT_TRUE(eventLoopRanBeforeTheResult);
}

} // namespace
