// The session against a scripted TLS server on loopback: real handshakes,
// real bytes, short time limits.
#include "imap/imap_session.h"
#include "scripted_server_options.h"

#include "support/qt_gtest_printers.h"
#include "support/run_task.h"
#include "support/scripted_imap_server.h"
#include "support/test_certificates.h"

#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

struct Outcome {
    std::optional<QStringList> lines;
    std::optional<ImapFailureKind> failure;
};

// Opens, waits for the greeting and sends one command, tearing down on every way out.
QCoro::Task<Outcome> converse(ImapSession &session, QString host, quint16 port, QString tag, QString command)
{
    Outcome outcome;
    try {
        co_await session.open(host, port);
        co_await session.waitForGreeting();
        outcome.lines = co_await session.sendCommand(tag, command);
    } catch (const ImapSessionError &error) {
        outcome.failure = error.kind();
    }
    session.teardown();
    co_return outcome;
}

Outcome converseWith(ScriptedImapServer &server, QString tag = QStringLiteral("h1"),
                     QString command = QStringLiteral("NOOP"), ImapConnectionOptions options = scriptedServerOptions())
{
    ImapSession session(std::move(options));
    return runTask(converse(session, QStringLiteral("127.0.0.1"), server.port(), tag, command));
}

} // namespace

TEST(ImapSession, GreetingAndLineEndSplitAcrossReadsStillGiveExactLines)
{
    ScriptedImapServer server;
    // The greeting arrives in pieces, its CR and LF in different reads; the
    // late LF must not show up as an empty line in the next reply.
    server.setGreeting({ServerStep::send("* O"), ServerStep::pause(60ms), ServerStep::send("K ready\r"),
                        ServerStep::pause(150ms), ServerStep::send("\n")});
    server.addReply({ServerStep::send("* 1 EXISTS\r"), ServerStep::pause(60ms),
                     ServerStep::send("\nh1 O"), ServerStep::pause(60ms), ServerStep::send("K done\r\n")});

    const Outcome outcome = converseWith(server);

    ASSERT_FALSE(outcome.failure.has_value());
    EXPECT_EQ(*outcome.lines, (QStringList{"* 1 EXISTS", "h1 OK done"}));
}

TEST(ImapSession, CutsLinesAtLfCrLfAndLoneCr)
{
    struct Case {
        const char *name;
        QByteArray reply;
        QStringList lines;
    };
    const Case cases[] = {
        {"lf", "* A\n* B\nh1 OK x\n", {"* A", "* B", "h1 OK x"}},
        {"crlf", "* A\r\n* B\r\nh1 OK x\r\n", {"* A", "* B", "h1 OK x"}},
        {"lone cr", "* A\r* B\rh1 OK x\r", {"* A", "* B", "h1 OK x"}},
        {"mixed", "* A\r\n* B\n* C\rh1 OK x\r\n", {"* A", "* B", "* C", "h1 OK x"}},
        {"empty lines kept", "\r\n* A\r\r\n\n\rh1 OK x\r\n", {"", "* A", "", "", "", "h1 OK x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer server;
        server.addReply({ServerStep::send(c.reply)});
        const Outcome outcome = converseWith(server);
        ASSERT_FALSE(outcome.failure.has_value());
        EXPECT_EQ(*outcome.lines, c.lines);
    }
}

TEST(ImapSession, EveryOctetBecomesOneLatin1Character)
{
    QByteArray octets;
    for (int value = 0; value < 256; ++value)
        if (value != '\r' && value != '\n')
            octets.append(char(value));
    ScriptedImapServer server;
    server.addReply({ServerStep::send("* " + octets + "\r\nh1 OK\r\n")});

    const Outcome outcome = converseWith(server);

    ASSERT_FALSE(outcome.failure.has_value());
    ASSERT_EQ(outcome.lines->size(), 2);
    EXPECT_EQ(outcome.lines->first(), QString::fromLatin1("* " + octets));
}

TEST(ImapSession, CommandIsSentAsUtf8WithCrLf)
{
    ScriptedImapServer server;
    server.addReply({ServerStep::send("a003 OK\r\n")});

    converseWith(server, QStringLiteral("a003"), QStringLiteral("SELECT \"Caixa ç\""));

    EXPECT_EQ(server.receivedBytes(), QByteArray("a003 SELECT \"Caixa \xc3\xa7\"\r\n"));
}

TEST(ImapSession, LinesBeforeACommandAreNotPartOfItsReply)
{
    ScriptedImapServer server;
    server.setGreeting({ServerStep::send("* OK hi\r\n* 3 EXISTS\r\n* 1 RECENT\r\n")});
    server.addReply({ServerStep::send("* 4 EXISTS\r\nh1 OK\r\n")});

    const Outcome outcome = converseWith(server);

    ASSERT_FALSE(outcome.failure.has_value());
    EXPECT_EQ(*outcome.lines, (QStringList{"* 4 EXISTS", "h1 OK"}));
}

TEST(ImapSession, OnlyALineStartingWithTheTagAndASpaceCompletes)
{
    ScriptedImapServer server;
    server.addReply({ServerStep::send("* 1 FETCH h1 OK inside\r\nh1OK glued\r\nh10 OK other tag\r\n"
                                      "H1 NO upper case\r\n")});

    const Outcome outcome = converseWith(server);

    ASSERT_FALSE(outcome.failure.has_value());
    EXPECT_EQ(*outcome.lines,
              (QStringList{"* 1 FETCH h1 OK inside", "h1OK glued", "h10 OK other tag", "H1 NO upper case"}));
}

TEST(ImapSession, LiteralContentNeverCompletesAReply)
{
    struct Case {
        const char *name;
        ServerSteps reply;
        QStringList lines;
    };
    const QByteArray body = "Subject: t\r\n\r\nh1 OK fake\r\n";  // 27 octets
    const Case cases[] = {
        {"tag-like line inside a literal",
         {ServerStep::send("* 1 FETCH (UID 5 BODY[] {27}\r\n" + body + ")\r\nh1 OK done\r\n")},
         {"* 1 FETCH (UID 5 BODY[] {27}", "Subject: t", "", "h1 OK fake", ")", "h1 OK done"}},
        {"literal in split reads, CR and LF apart",
         {ServerStep::send("* 1 FETCH (BODY[] {27}\r"), ServerStep::pause(40ms), ServerStep::send("\nSubject: t\r"),
          ServerStep::pause(40ms), ServerStep::send("\n\r\nh1 OK fake\r\n)\r\nh1 OK done\r\n")},
         {"* 1 FETCH (BODY[] {27}", "Subject: t", "", "h1 OK fake", ")", "h1 OK done"}},
        {"literal ending mid-line",
         {ServerStep::send("* 1 FETCH (BODY[] {8}\r\nh1 OK ab)\r\nh1 OK done\r\n")},
         {"* 1 FETCH (BODY[] {8}", "h1 OK ab)", "h1 OK done"}},
        {"second literal announced after the first",
         {ServerStep::send("* 1 FETCH (BODY[HEADER] {3}\r\nabc BODY[TEXT] {7}\r\nh1 OK\r\n)\r\nh1 OK done\r\n")},
         {"* 1 FETCH (BODY[HEADER] {3}", "abc BODY[TEXT] {7}", "h1 OK", ")", "h1 OK done"}},
        {"lone CR inside a literal counts as one octet",
         {ServerStep::send("* 1 FETCH (BODY[] {9}\rh1 OK x\r)\rh1 OK done\r")},
         {"* 1 FETCH (BODY[] {9}", "h1 OK x", ")", "h1 OK done"}},
        {"empty literal",
         {ServerStep::send("* 1 FETCH (BODY[] {0}\r\n)\r\nh1 OK done\r\n")},
         {"* 1 FETCH (BODY[] {0}", ")", "h1 OK done"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer server;
        server.addReply(c.reply);
        const Outcome outcome = converseWith(server, QStringLiteral("h1"),
                                             QStringLiteral("UID FETCH 5 (UID INTERNALDATE BODY.PEEK[])"));
        ASSERT_FALSE(outcome.failure.has_value());
        EXPECT_EQ(*outcome.lines, c.lines);
    }
}

TEST(ImapSession, BodyFetchesWaitLongerThanOtherCommands)
{
    struct Case {
        const char *command;
        bool completes;
    };
    // The reply comes after the plain command limit but well within the
    // body-fetch limit.
    const Case cases[] = {
        {"UID FETCH 7 (UID INTERNALDATE BODY.PEEK[])", true},
        {"UID FETCH 1,2 (UID INTERNALDATE BODY.PEEK[]<0.32000>)", true},
        {"UID FETCH 7 (UID FLAGS)", false},
        {"SELECT \"INBOX\"", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        ScriptedImapServer server;
        server.addReply({ServerStep::pause(2500ms), ServerStep::send("h1 OK late\r\n")});
        const Outcome outcome = converseWith(server, QStringLiteral("h1"), QString::fromLatin1(c.command));
        if (c.completes) {
            ASSERT_TRUE(outcome.lines.has_value());
            EXPECT_EQ(outcome.lines->last(), "h1 OK late");
        } else {
            EXPECT_EQ(outcome.failure, ImapFailureKind::timeout);
        }
    }
}

TEST(ImapSession, GreetingOtherThanOkTimesOut)
{
    const QByteArray greetings[] = {
        "* PREAUTH logged in already\r\n",
        "* BYE go away\r\n",
        "",
        "\x16\x03garbage without a line end",
        "* ok lower case\r\n",
    };
    for (const QByteArray &greeting : greetings) {
        SCOPED_TRACE(greeting.toStdString());
        ScriptedImapServer server;
        server.setGreeting({ServerStep::send(greeting)});
        server.addReply({ServerStep::send("h1 OK\r\n")});
        const Outcome outcome = converseWith(server);
        EXPECT_EQ(outcome.failure, ImapFailureKind::timeout);
        EXPECT_TRUE(server.receivedLines().isEmpty());
    }
}

TEST(ImapSession, ReplyThatNeverCompletesTimesOut)
{
    struct Case {
        const char *name;
        ServerSteps reply;
    };
    const Case cases[] = {
        {"silence", {}},
        {"untagged lines only", {ServerStep::send("* 1 EXISTS\r\n* 2 EXISTS\r\n")}},
        {"close mid-reply", {ServerStep::send("* 1 FETCH (BODY[] {100}\r\npartial\r\n"), ServerStep::close()}},
        {"close before the line end", {ServerStep::send("h1 OK"), ServerStep::close()}},
        {"garbage", {ServerStep::send(QByteArray(3000, '\xff') + "\x00\x01{99999999999999999999999}\r\n")}},
        {"completion hidden in an endless literal", {ServerStep::send("* 1 FETCH {9999999999}\r\nh1 OK\r\n")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer server;
        server.addReply(c.reply);
        const Outcome outcome = converseWith(server);
        EXPECT_EQ(outcome.failure, ImapFailureKind::timeout);
    }
}

TEST(ImapSession, ReadErrorWhileWaitingIsAStreamError)
{
    ScriptedImapServer server;
    server.addReply({ServerStep::send("* 1 EXISTS\r\n"), ServerStep::pause(50ms), ServerStep::corruptStream()});
    ImapConnectionOptions options = scriptedServerOptions();
    // Far beyond the test's run time: only the error can end the wait with
    // this kind.
    options.limits.command = 60s;

    const Outcome outcome = converseWith(server, QStringLiteral("h1"), QStringLiteral("NOOP"), options);

    EXPECT_EQ(outcome.failure, ImapFailureKind::stream);
}

TEST(ImapSession, OpenFailuresHaveTheirKinds)
{
    // A port that refuses: bind, learn the number, close.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    // A peer that accepts TCP but never speaks TLS.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    ScriptedImapServer untrusted(ScriptedImapServer::Certificate::untrusted);
    ScriptedImapServer trusted;

    struct Case {
        const char *name;
        QString host;
        quint16 port;
        bool trustTestCa;
        ImapFailureKind kind;
    };
    const Case cases[] = {
        {"refused", "127.0.0.1", closedPort, true, ImapFailureKind::socket},
        {"no handshake within the connect limit", "127.0.0.1", silent.serverPort(), true, ImapFailureKind::socket},
        {"unknown host", "host.invalid", 993, true, ImapFailureKind::socket},
        {"certificate from an unknown CA", "127.0.0.1", untrusted.port(), true, ImapFailureKind::tlsHandshake},
        {"test CA not trusted by the platform", "127.0.0.1", trusted.port(), false, ImapFailureKind::tlsHandshake},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ImapConnectionOptions options = scriptedServerOptions();
        options.limits.connect = 1500ms;
        if (!c.trustTestCa)
            options.extraTrustedCas.clear();
        ImapSession session(options);
        const Outcome outcome = runTask(converse(session, c.host, c.port, "h1", "NOOP"));
        EXPECT_EQ(outcome.failure, c.kind);
    }
}

TEST(ImapSession, TeardownClosesTheConnectionAndIsSafeAnyTime)
{
    ImapSession neverOpened;
    neverOpened.teardown();
    neverOpened.teardown();

    ScriptedImapServer server;
    server.addReply({ServerStep::send("h1 OK\r\n")});
    ImapSession session(scriptedServerOptions());
    const Outcome outcome = runTask(converse(session, "127.0.0.1", server.port(), "h1", "NOOP"));
    ASSERT_TRUE(outcome.lines.has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.connectionClosed(); }, 3000));
    session.teardown();
}

TEST(ImapSession, QuotesBackslashesAndDoubleQuotes)
{
    const std::pair<QString, QString> cases[] = {
        {"plain", "\"plain\""},
        {"", "\"\""},
        {"a\\\"b", "\"a\\\\\\\"b\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\dir\\", "\"C:\\\\dir\\\\\""},
        {"{5}", "\"{5}\""},
        {"senha ção", "\"senha ção\""},
    };
    for (const auto &[text, quoted] : cases)
        EXPECT_EQ(ImapSession::quoteImap(text), quoted) << text.toStdString();
}

TEST(ImapSession, RefusesToQuoteLineBreaksAndNul)
{
    const QString texts[] = {"a\rb", "a\nb", "pw\r\na002 LOGOUT", QString("a") + QChar(0) + "b"};
    for (const QString &text : texts)
        EXPECT_THROW(ImapSession::quoteImap(text), ImapQuotingError);
}
