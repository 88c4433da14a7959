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
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <cstdio>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's allocator interface (its header is not installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

using namespace std::chrono_literals;

namespace {

// The result of one conversation in a form tests can compare. When `sendCommand` returns, `lines`
// and `inLiteral` are filled and `failure` stays empty; when an `ImapSessionError` is caught,
// `failure` and `failureText` are filled and `lines` stays empty. Check one of the two optionals
// before dereferencing `lines`.
struct Outcome {
    std::optional<QStringList> lines;
    // Runs parallel to `lines`: entry i tells whether line i came out of a literal.
    QList<bool> inLiteral;
    std::optional<ImapFailureKind> failure;
    QString failureText;
};

// Opens, waits for the greeting and sends one command, tearing down on every way out.
QCoro::Task<Outcome> converse(ImapSession &session, QString host, quint16 port, QString tag, QString command,
                              std::optional<ImapReplyBound> bound = {})
{
    // The strings are taken by value, so they live in the coroutine frame across every suspension.
    // The session is taken by reference and must outlive the task.
    Outcome outcome;
    try {
        co_await session.open(host, port);
        // The command may go out only after this returns. Lines that arrive with the greeting are
        // dropped rather than counted towards the reply.
        co_await session.waitForGreeting();
        // Without a bound, the limit on the reply comes from the session's options
        // (`maxReplyMemory`); with one, the caller sets a limit for this command alone.
        const ImapReply reply = co_await session.sendCommand(tag, command, bound);
        outcome.lines = reply.lines;
        outcome.inLiteral = reply.inLiteral;
    } catch (const ImapSessionError &error) {
        outcome.failure = error.kind();
        outcome.failureText = QString::fromStdString(error.what());
    }
    session.teardown();
    co_return outcome;
}

// Uses a new session for each call and blocks until the conversation has ended, so no half-read
// bytes carry over from one test case to the next. The tag must match the one in the scripted
// reply, or the reply never completes and the call ends in a timeout.
Outcome converseWith(ScriptedImapServer &server, QString tag = QStringLiteral("h1"),
                     QString command = QStringLiteral("NOOP"), ImapConnectionOptions options = scriptedServerOptions(),
                     std::optional<ImapReplyBound> bound = {})
{
    ImapSession session(std::move(options));
    return runTask(converse(session, QStringLiteral("127.0.0.1"), server.port(), tag, command, bound));
}

// The time limits of production: a test that must not pass by running into
// one of them cannot, in any reasonable run time.
ImapConnectionOptions withProductionTimeLimits(ImapConnectionOptions options = scriptedServerOptions())
{
    // Replaces just the time limits with their defaults. The rest of the options, such as the
    // extra trusted CAs, stays as passed in, so the TLS handshake with the scripted server still
    // works.
    options.limits = ImapTimeLimits{};
    return options;
}

// Heap memory in use now. (Resident size would not do: the address
// sanitizer keeps freed memory aside, so it grows with all that passed through.)
qint64 heapInUse()
{
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    // glibc counts blocks taken from its arenas in `uordblks` and large blocks mapped on their own
    // in `hblkhd`. A multi-megabyte reply buffer can land in the second, so both are needed.
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

// Samples the heap in use on every pass of the event loop while it lives.
class HeapPeakMeter {
public:
    // The peak starts at the starting value and only ever rises, so `growth()` is never negative.
    HeapPeakMeter() : m_start(heapInUse()), m_peak(m_start)
    {
        // The lambda holds `this`, which is sound because the timer is a member and its connection
        // dies with it. The QTimer member also makes the class impossible to copy or move, so the
        // pointer stays valid.
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_peak = std::max(m_peak, heapInUse()); });
        // An interval of 0 fires once per pass of the event loop. A spike that comes and goes
        // within a single pass is not seen, and nothing is sampled while the loop is not running.
        m_timer.start(0);
    }
    qint64 growth() const { return m_peak - m_start; }

private:
    QTimer m_timer;
    // Must stay declared before `m_peak`: members are initialised in declaration order, and
    // `m_peak` is copied from this one.
    qint64 m_start;
    qint64 m_peak;
};

// The session picks its waiting time from the command text, and `BODY.PEEK[]` is what earns the
// longer one, so changing this text can change the time limits the tests run under.
const QString wholeFetch = QStringLiteral("UID FETCH 5 (UID INTERNALDATE BODY.PEEK[])");

} // namespace

TEST(ImapSession, GreetingAndLineEndSplitAcrossReadsStillGiveExactLines)
{
    ScriptedImapServer server;
    // The greeting arrives in pieces, its CR and LF in different reads; the
    // late LF must not show up as an empty line in the next reply.
    server.setGreeting({ServerStep::send("* O"), ServerStep::pause(60ms), ServerStep::send("K ready\r"),
                        ServerStep::pause(150ms), ServerStep::send("\n")});
    // Here the CR and LF of the first line are split, and so is the word OK of the completion
    // line. The reader has to keep a partial line and remember that its last octet was a CR across
    // reads.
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
    // In the last case the octets cut as CRLF (""), "* A" CR, CRLF (""), LF (""), CR (""), then
    // the completion line: a CR pairs only with an LF directly after it. The lone CR case ends
    // with a CR and nothing more, so completion must not wait for an LF that might follow.
    const Case cases[] = {
        {"lf", "* A\n* B\nh1 OK x\n", {"* A", "* B", "h1 OK x"}},
        {"crlf", "* A\r\n* B\r\nh1 OK x\r\n", {"* A", "* B", "h1 OK x"}},
        {"lone cr", "* A\r* B\rh1 OK x\r", {"* A", "* B", "h1 OK x"}},
        {"mixed", "* A\r\n* B\n* C\rh1 OK x\r\n", {"* A", "* B", "* C", "h1 OK x"}},
        {"empty lines kept", "\r\n* A\r\r\n\n\rh1 OK x\r\n", {"", "* A", "", "", "", "h1 OK x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new server for each case keeps the script and the received bytes of one case out of
        // the next.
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
    // CR and LF are left out because they would cut the line. The first octet is NUL, so code that
    // treated the data as a C string would lose everything after "* ".
    for (int value = 0; value < 256; ++value)
        if (value != '\r' && value != '\n')
            octets.append(char(value));
    ScriptedImapServer server;
    // The run contains both braces, but it ends in 0xff and has no count in braces at its end, so
    // it announces no literal and the next line still completes the reply.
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

    // Compares everything the server received, so it also shows that nothing is sent before the
    // command. The ç (U+00E7) goes out as the two octets C3 A7, although replies are read as
    // Latin-1.
    EXPECT_EQ(server.receivedBytes(), QByteArray("a003 SELECT \"Caixa \xc3\xa7\"\r\n"));
}

TEST(ImapSession, LinesBeforeACommandAreNotPartOfItsReply)
{
    ScriptedImapServer server;
    // Three lines come in one write. The first is the greeting; the other two are already there
    // before the command goes out, so they must not show up in front of "* 4 EXISTS".
    server.setGreeting({ServerStep::send("* OK hi\r\n* 3 EXISTS\r\n* 1 RECENT\r\n")});
    server.addReply({ServerStep::send("* 4 EXISTS\r\nh1 OK\r\n")});

    const Outcome outcome = converseWith(server);

    ASSERT_FALSE(outcome.failure.has_value());
    EXPECT_EQ(*outcome.lines, (QStringList{"* 4 EXISTS", "h1 OK"}));
}

TEST(ImapSession, OnlyALineStartingWithTheTagAndASpaceCompletes)
{
    ScriptedImapServer server;
    // The first three lines have the tag in the wrong place, no space after it, or a longer tag.
    // The fourth completes the reply although its tag is in upper case: the tag is matched without
    // regard to case.
    server.addReply({ServerStep::send("* 1 FETCH h1 OK inside\r\nh1OK glued\r\nh10 OK other tag\r\n"
                                      "H1 NO upper case\r\n")});

    const Outcome outcome = converseWith(server);

    // A NO completion is not a session failure. The reply comes back as usual, and the caller has
    // to read the status from the last line.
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
    // What follows a literal on its last line is sometimes cut off and sometimes kept. With {8},
    // "h1 OK ab" is the literal and ")" or " FLAGS (\Seen))" becomes a line of its own. With {6},
    // the literal is "h1 OK " and the remaining "ab)" stays attached; that line begins with the
    // tag and a space yet must not complete the reply. An empty literal adds no line at all.
    const Case cases[] = {
        {"tag-like line inside a literal",
         {ServerStep::send("* 1 FETCH (UID 5 BODY[] {27}\r\n" + body + ")\r\nh1 OK done\r\n")},
         {"* 1 FETCH (UID 5 BODY[] {27}", "Subject: t", "", "h1 OK fake", ")", "h1 OK done"}},
        {"literal in split reads, CR and LF apart",
         {ServerStep::send("* 1 FETCH (BODY[] {27}\r"), ServerStep::pause(40ms), ServerStep::send("\nSubject: t\r"),
          ServerStep::pause(40ms), ServerStep::send("\n\r\nh1 OK fake\r\n)\r\nh1 OK done\r\n")},
         {"* 1 FETCH (BODY[] {27}", "Subject: t", "", "h1 OK fake", ")", "h1 OK done"}},
        // The ")" after a literal that ends mid-line is framing: a line of its own.
        {"literal ending mid-line",
         {ServerStep::send("* 1 FETCH (BODY[] {8}\r\nh1 OK ab)\r\nh1 OK done\r\n")},
         {"* 1 FETCH (BODY[] {8}", "h1 OK ab", ")", "h1 OK done"}},
        {"literal ending mid-line, then other fetch items",
         {ServerStep::send("* 1 FETCH (BODY[] {8}\r\nh1 OK ab FLAGS (\\Seen))\r\nh1 OK done\r\n")},
         {"* 1 FETCH (BODY[] {8}", "h1 OK ab", " FLAGS (\\Seen))", "h1 OK done"}},
        {"literal ending mid-line before text that does not close the response",
         {ServerStep::send("* 1 FETCH (BODY[] {6}\r\nh1 OK ab)\r\nh1 OK done\r\n")},
         {"* 1 FETCH (BODY[] {6}", "h1 OK ab)", "h1 OK done"}},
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
    // `completes` says whether the session is still waiting when the late reply comes. The third
    // case shows that being a UID FETCH is not enough: the command has to ask for the body, whole
    // or in part.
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
            // An empty optional compares unequal to any kind, so this also fails if the reply was
            // accepted after all.
            EXPECT_EQ(outcome.failure, ImapFailureKind::timeout);
        }
    }
}

TEST(ImapSession, GreetingOtherThanOkTimesOut)
{
    // The session goes ahead only on a greeting that starts with "* OK" in that exact case.
    // PREAUTH is a valid IMAP greeting, but it is not accepted here either. The connection stays
    // open in each case, so the wait has to run to its limit.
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
        // With this reply ready, a session that wrongly accepted the greeting would finish its
        // command and leave `failure` empty instead of running into a later timeout that looks the
        // same.
        server.addReply({ServerStep::send("h1 OK\r\n")});
        const Outcome outcome = converseWith(server);
        EXPECT_EQ(outcome.failure, ImapFailureKind::timeout);
        // The command must not reach the server before an accepted greeting.
        EXPECT_TRUE(server.receivedLines().isEmpty());
    }
}

TEST(ImapSession, ReplyThatNeverCompletesTimesOut)
{
    struct Case {
        const char *name;
        ServerSteps reply;
    };
    // In the garbage case the line ends in {12}, which announces a literal even after 3000 odd
    // octets and a NUL, so the session waits for 12 octets that never come. In the last case "h1
    // OK" and its line end are 7 of the 9999 announced octets, so they are data and not a
    // completion.
    const Case cases[] = {
        {"silence", {}},
        {"untagged lines only", {ServerStep::send("* 1 EXISTS\r\n* 2 EXISTS\r\n")}},
        {"garbage", {ServerStep::send(QByteArray(3000, '\xff') + QByteArray("\x00\x01", 2) + "{12}\r\n")}},
        {"completion hidden in a literal still to come", {ServerStep::send("* 1 FETCH {9999}\r\nh1 OK\r\n")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer server;
        server.addReply(c.reply);
        const Outcome outcome = converseWith(server);
        EXPECT_EQ(outcome.failure, ImapFailureKind::timeout);
    }
}

TEST(ImapSession, MarksTheLinesOfLiteralsAsMessageData)
{
    // The second body holds a line that looks exactly like the start of
    // another FETCH response, and one that looks like the completion.
    const QByteArray first = "Subject: um\r\n\r\nok\r\n";                                 // 19 octets
    const QByteArray second = "Subject: dois\r\n\r\n* 2 FETCH (FLAGS (\\Seen))\r\nh1 OK\r\n"; // 51 octets
    ScriptedImapServer server;
    // The counts are computed from the bodies, so the framing stays right if a body is edited; the
    // expected lines below spell them out as 19 and 51 and would need the same change.
    server.addReply({ServerStep::send("* 1 FETCH (UID 5 BODY[] {" + QByteArray::number(first.size()) + "}\r\n" + first
                                      + ")\r\n* 2 FETCH (UID 6 BODY[] {" + QByteArray::number(second.size())
                                      + "}\r\n" + second + ")\r\nh1 OK done\r\n")});

    const Outcome outcome = converseWith(server, QStringLiteral("h1"), wholeFetch);

    ASSERT_FALSE(outcome.failure.has_value()) << outcome.failureText.toStdString();
    EXPECT_EQ(*outcome.lines, (QStringList{"* 1 FETCH (UID 5 BODY[] {19}", "Subject: um", "", "ok", ")",
                                           "* 2 FETCH (UID 6 BODY[] {51}", "Subject: dois", "",
                                           "* 2 FETCH (FLAGS (\\Seen))", "h1 OK", ")", "h1 OK done"}));
    // The announcing line and the closing ")" are framing and stay false. The flags are the only
    // way to tell the "* 2 FETCH" line within the second body from a real response, as the text
    // alone looks the same.
    EXPECT_EQ(outcome.inLiteral, (QList<bool>{false, true, true, true, false, false, true, true, true, true, false,
                                              false}));
}

TEST(ImapSession, ServerClosingBeforeTheReplyIsCompleteFailsAtOnceAsAConnectionFailure)
{
    // Production time limits (90 s for body fetches): only noticing the end of
    // the stream can give the socket kind here.
    struct Case {
        const char *name;
        const char *command;
        ServerSteps reply;
    };
    // The closes fall at different points of the parser's work: within a literal, in the middle of
    // a line, before the first literal octet, and in the completion line. In that one, "h1 O" has
    // no line end, so it must not be taken as a completion.
    const Case cases[] = {
        {"close mid-literal", "UID FETCH 5 (UID INTERNALDATE BODY.PEEK[])",
         {ServerStep::send("* 1 FETCH (UID 5 BODY[] {100}\r\npartial\r\n"), ServerStep::close()}},
        {"close mid-line inside the literal", "UID FETCH 5 (UID INTERNALDATE BODY.PEEK[])",
         {ServerStep::send("* 1 FETCH (UID 5 BODY[] {100}\r\nSubject: cor"), ServerStep::close()}},
        {"close right after the literal is announced", "UID FETCH 5,6 (UID INTERNALDATE BODY.PEEK[]<0.32000>)",
         {ServerStep::send("* 1 FETCH (UID 5 BODY[]<0> {32000}\r\n"), ServerStep::close()}},
        {"close mid-line before the completion line end", "UID FETCH 5 (UID INTERNALDATE BODY.PEEK[])",
         {ServerStep::send("* 1 FETCH (UID 5 BODY[] {2}\r\nab)\r\nh1 O"), ServerStep::close()}},
        {"close in silence", "NOOP", {ServerStep::pause(100ms), ServerStep::close()}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer server;
        server.addReply(c.reply);
        const Outcome outcome =
            converseWith(server, QStringLiteral("h1"), QString::fromLatin1(c.command), withProductionTimeLimits());
        EXPECT_EQ(outcome.failure, ImapFailureKind::socket) << outcome.failureText.toStdString();
        // The kind alone could come from another socket fault; the text shows that the end of the
        // stream was what the session noticed.
        EXPECT_TRUE(outcome.failureText.contains(QStringLiteral("closed the connection")))
            << outcome.failureText.toStdString();
    }
}

TEST(ImapSession, ServerClosedBeforeTheCommandFailsItAtOnce)
{
    ScriptedImapServer server;
    server.setGreeting({ServerStep::send("* OK ready\r\n"), ServerStep::close()});
    ImapSession session(withProductionTimeLimits());

    // A lambda coroutine reaches its captures through the lambda object, which must therefore
    // outlive the task. Keeping it in a named variable until `runTask` returns does that; calling
    // a temporary lambda and running the task later would leave the captures dangling.
    const auto run = [&]() -> QCoro::Task<Outcome> {
        Outcome outcome;
        try {
            co_await session.open(QStringLiteral("127.0.0.1"), server.port());
            co_await session.waitForGreeting();
            // Sleeping here keeps the event loop running, so the session learns of the close with
            // no command pending. Without it, the close could arrive during the wait for the
            // reply, which the test above already covers.
            co_await QCoro::sleepFor(300ms);  // the close arrives meanwhile
            const ImapReply reply = co_await session.sendCommand(QStringLiteral("a001"), QStringLiteral("NOOP"));
            outcome.lines = reply.lines;
        } catch (const ImapSessionError &error) {
            outcome.failure = error.kind();
            outcome.failureText = QString::fromStdString(error.what());
        }
        session.teardown();
        co_return outcome;
    };
    const Outcome outcome = runTask(run());

    EXPECT_EQ(outcome.failure, ImapFailureKind::socket) << outcome.failureText.toStdString();
}

TEST(ImapSession, ServerClosingBeforeTheGreetingEndsTheWaitAtOnce)
{
    ScriptedImapServer server;
    server.setGreeting({ServerStep::send("* BYE too busy\r\n"), ServerStep::close()});
    ImapSession session(withProductionTimeLimits());
    const auto run = [&]() -> QCoro::Task<QString> {
        // Stays empty if nothing is thrown, and the comparison at the end then fails.
        QString failure;
        try {
            co_await session.open(QStringLiteral("127.0.0.1"), server.port());
            co_await session.waitForGreeting();
        } catch (const ImapSessionError &error) {
            failure = QString::fromStdString(error.what());
            // A missing greeting is reported as a timeout even when the wait ends early, so the
            // text is what tells the two apart. This has to be an EXPECT: the ASSERT macros use a
            // plain `return`, which a coroutine does not allow.
            EXPECT_EQ(error.kind(), ImapFailureKind::timeout);
        }
        session.teardown();
        co_return failure;
    };

    // The greeting limit is 12 s; the close must end the wait before it.
    EXPECT_EQ(runTask(run()), QStringLiteral("connection closed without a greeting"));
}

TEST(ImapSession, ReplyLargerThanItsCommandCanReturnEndsTheConversationAtOnce)
{
    // A server that announces a literal and then streams data without end, at
    // full speed. With production time limits, only the bound can stop it.
    constexpr qint64 cap = 4 * 1024 * 1024;
    // The first number limits a single literal and the second the reply as a whole: 2 * 32000 +
    // 65536 = 129536. Both partial literals of the last case fit, so it is the lines after them
    // that go over.
    const ImapReplyBound page{32000, 2 * 32000 + 64 * 1024};
    const QByteArray textRun(16 * 1024, 'y');
    QByteArray lineRun;
    // Appends whole lines until the run reaches 16 KiB. At 33 octets a line that makes 497 lines,
    // or 16401 octets, and because the run ends at a line end it can be repeated without joining
    // two lines.
    while (lineRun.size() < 16 * 1024)
        lineRun += "* 1 FETCH (UID 5 FLAGS (\\Seen))\r\n";
    struct Case {
        const char *name;
        ServerSteps reply;
        std::optional<ImapReplyBound> bound;
    };
    // None of the floods contains a completion line, so the reply cannot end normally. The literal
    // of 1500000 octets takes 3000000 bytes as text, under the cap of 4194304, so its announcement
    // passes and the data that keeps coming has to trip the limit.
    const Case cases[] = {
        {"endless line after a literal",
         {ServerStep::send("* 1 FETCH (UID 5 BODY[] {100}\r\n" + QByteArray(100, 'x')), ServerStep::flood(textRun)},
         std::nullopt},
        {"endless lines after a literal",
         {ServerStep::send("* 1 FETCH (UID 5 BODY[] {100}\r\n" + QByteArray(100, 'x') + ")\r\n"),
          ServerStep::flood(lineRun)},
         std::nullopt},
        {"literal within the cap, then more", {ServerStep::send("* 1 FETCH (UID 5 BODY[] {1500000}\r\n"),
                                                ServerStep::flood(textRun)},
         std::nullopt},
        {"endless line with no literal at all", {ServerStep::flood(textRun)}, std::nullopt},
        {"page: endless data after two partial literals",
         {ServerStep::send("* 1 FETCH (UID 5 BODY[]<0> {32000}\r\n" + QByteArray(32000, 'x') + ")\r\n"
                           "* 2 FETCH (UID 6 BODY[]<0> {32000}\r\n" + QByteArray(32000, 'x') + ")\r\n"),
          ServerStep::flood(lineRun)},
         page},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer server;
        server.addReply(c.reply);
        ImapConnectionOptions options = withProductionTimeLimits();
        options.maxReplyMemory = cap;
        std::optional<HeapPeakMeter> heap;
        // Built in place because the meter cannot be moved, and only after the server and the
        // options exist, so that their memory is part of the starting value.
        heap.emplace();

        const Outcome outcome = converseWith(server, QStringLiteral("h1"), wholeFetch, options, c.bound);
        const qint64 heapGrowth = heap->growth();
        // Ends the sampling before the wait below; otherwise its zero-interval timer would keep
        // firing through it.
        heap.reset();

        EXPECT_EQ(outcome.failure, ImapFailureKind::stream) << outcome.failureText.toStdString();
        EXPECT_TRUE(outcome.failureText.contains(QStringLiteral("exceeds"))) << outcome.failureText.toStdString();
        // The client stopped reading at its bound and dropped the connection:
        // the server got rid of little more than that (socket buffers aside).
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.connectionClosed(); }, 5000));
        // Read after the wait for the close, when the flood has stopped. The ceiling is 4 + 16 =
        // 20 MiB; a client that went on reading would pass it quickly.
        EXPECT_LT(server.floodedBytes(), cap + 16 * 1024 * 1024);
        // The most held at once stays within a few MB of the cap.
        EXPECT_LT(heapGrowth, cap + 4 * 1024 * 1024) << "heap grew by " << heapGrowth << " bytes at its peak";
        std::printf("[ MEMORY   ] %s: peak heap growth %.1f MB for a bound of %.1f MB\n", c.name,
                    double(heapGrowth) / 1048576.0, double(cap) / 1048576.0);
    }
}

TEST(ImapSession, AnnouncedLiteralLargerThanTheBoundFailsBeforeItsData)
{
    constexpr qint64 cap = 4 * 1024 * 1024;
    struct Case {
        const char *name;
        QByteArray announcement;
        std::optional<ImapReplyBound> bound;
    };
    // The first count is 2097153, which doubles to 4194306 bytes, just over the cap of 4194304.
    // The absurd count does not fit in 64 bits and must be refused, not wrapped to a small number.
    // 32001 is one octet over the limit for a single literal, though the total has plenty of room.
    // In the last case the first literal fits into 48384, but two of them make 64000.
    const Case cases[] = {
        // Kept as text, a literal takes two bytes an octet.
        {"more than the cap as text", "* 1 FETCH (UID 5 BODY[] {" + QByteArray::number(cap / 2 + 1) + "}\r\n",
         std::nullopt},
        {"absurd count", "* 1 FETCH (UID 5 BODY[] {99999999999999999999999}\r\n", std::nullopt},
        {"garbage then a count", QByteArray(3000, '\xff') + QByteArray("\x00\x01", 2) + "{9999999999}\r\n",
         std::nullopt},
        {"over the partial size of a page", "* 1 FETCH (UID 5 BODY[]<0> {32001}\r\n",
         ImapReplyBound{32000, 20 * 32000 + 64 * 1024}},
        {"second literal beyond what the page can hold",
         "* 1 FETCH (UID 5 BODY[]<0> {32000}\r\n" + QByteArray(32000, 'x') + ")\r\n* 2 FETCH (UID 6 BODY[]<0> {32000}\r\n",
         ImapReplyBound{32000, 32000 + 16 * 1024}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer server;
        // Nothing after the announcement: failing must not wait for the data.
        server.addReply({ServerStep::send(c.announcement)});
        ImapConnectionOptions options = withProductionTimeLimits();
        options.maxReplyMemory = cap;

        const Outcome outcome = converseWith(server, QStringLiteral("h1"), wholeFetch, options, c.bound);

        // With production time limits, waiting for the missing data would end in a timeout, so
        // this kind shows that the announcement itself was refused.
        EXPECT_EQ(outcome.failure, ImapFailureKind::stream) << outcome.failureText.toStdString();
        EXPECT_TRUE(outcome.failureText.contains(QStringLiteral("announces a literal")))
            << outcome.failureText.toStdString();
    }
}

TEST(ImapSession, ReadErrorWhileWaitingIsAStreamError)
{
    ScriptedImapServer server;
    // The pause lets the valid line arrive on its own first, so the error comes in the middle of a
    // wait that has already received data.
    server.addReply({ServerStep::send("* 1 EXISTS\r\n"), ServerStep::pause(50ms), ServerStep::corruptStream()});
    ImapConnectionOptions options = scriptedServerOptions();
    // Far beyond the test's run time: only the error can end the wait with
    // this kind.
    options.limits.command = 60s;

    const Outcome outcome = converseWith(server, QStringLiteral("h1"), QStringLiteral("NOOP"), options);

    // A broken stream and an orderly close are different kinds: the close tests above expect
    // `socket`.
    EXPECT_EQ(outcome.failure, ImapFailureKind::stream);
}

TEST(ImapSession, OpenFailuresHaveTheirKinds)
{
    // A port that refuses: bind, learn the number, close.
    quint16 closedPort = 0;
    {
        // The inner scope destroys the probe and so stops listening, while the port number lives
        // on for the refused case.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    // A peer that accepts TCP but never speaks TLS.
    QTcpServer silent;
    // Nothing has to accept the connection: the system completes the TCP handshake for a listening
    // socket by itself, and then no TLS answer ever comes. The server must live until the loop
    // ends, or this case would turn into a refused connection.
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
    // A handshake that never finishes counts as `socket`, not as a timeout, while a certificate
    // that is not accepted counts as `tlsHandshake`. The .invalid domain is reserved and never
    // resolves.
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
        // Without the extra CA only the platform's own certificates count, so the same server that
        // other tests talk to is now rejected.
        if (!c.trustTestCa)
            options.extraTrustedCas.clear();
        ImapSession session(options);
        const Outcome outcome = runTask(converse(session, c.host, c.port, "h1", "NOOP"));
        EXPECT_EQ(outcome.failure, c.kind);
    }
}

TEST(ImapSession, TeardownClosesTheConnectionAndIsSafeAnyTime)
{
    // Never connected, so both calls have to cope with having nothing to close.
    ImapSession neverOpened;
    neverOpened.teardown();
    neverOpened.teardown();

    ScriptedImapServer server;
    server.addReply({ServerStep::send("h1 OK\r\n")});
    // Kept in this scope instead of going through `converseWith`, whose session is destroyed on
    // return. As this one is still alive when the server sees the close, the close comes from
    // `teardown()` and not from the destructor.
    ImapSession session(scriptedServerOptions());
    const Outcome outcome = runTask(converse(session, "127.0.0.1", server.port(), "h1", "NOOP"));
    ASSERT_TRUE(outcome.lines.has_value());
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.connectionClosed(); }, 3000));
    // Repeats the teardown that `converse` has already done, this time on a session that did have
    // a connection.
    session.teardown();
}

TEST(ImapSession, QuotesBackslashesAndDoubleQuotes)
{
    // Each pair is the input and its quoted form. In the third, a\"b becomes "a\\\"b": the
    // backslash and the quote each get one backslash in front, and the added ones are not escaped
    // again. Empty text gives a pair of quotes, {5} stays plain text within the quotes, and ç is
    // left alone because encoding happens when the command is sent.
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
    // An IMAP quoted string cannot hold these characters. The third text shows why escaping is no
    // answer: its line break would end the command, and "a002 LOGOUT" would go out as a command of
    // its own. The NUL is added as a QChar because a C string literal would end at it.
    const QString texts[] = {"a\rb", "a\nb", "pw\r\na002 LOGOUT", QString("a") + QChar(0) + "b"};
    for (const QString &text : texts)
        EXPECT_THROW(ImapSession::quoteImap(text), ImapQuotingError);
}
