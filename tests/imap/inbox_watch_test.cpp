// The inbox watch against a scripted TLS server: what it sends, when it
// reports new mail, how it renews IDLE, and how each way of ending comes out,
// misbehaving servers included.
#include "imap/inbox_watch.h"
#include "scripted_server_options.h"

#include "support/qt_gtest_printers.h"
#include "support/run_task.h"
#include "support/scripted_imap_server.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Runs the inbox watch against a scripted server and checks the lines it sends, the events it
// raises and the outcome it returns. playWatchServer turns a WatchServerScript into the server's
// answers; startWatch launches the watch as a coroutine and hands back a WatchRun that the
// callbacks and the finished coroutine write into. The tests poll that record with qWaitFor, which
// keeps the event loop turning, and assert that the outcome has a value before reading it.
InboxWatchRequest requestFor(quint16 port)
{
    InboxWatchRequest request;
    request.email = QStringLiteral("ana@example.com");
    request.password = QStringLiteral("s3gredo");
    request.settings.incomingHost = QStringLiteral("127.0.0.1");
    request.settings.incomingPort = port;
    return request;
}

const QByteArray idleCapabilities = "* CAPABILITY IMAP4rev1 LITERAL+ IDLE NAMESPACE\r\nTAG OK done\r\n";
const QByteArray examined = "* FLAGS (\\Seen)\r\n* 2 EXISTS\r\n* 0 RECENT\r\nTAG OK [READ-ONLY] examined\r\n";

// Answers by command name ("TAG" stands for the command's tag); `idle` is
// what follows an IDLE, `done` what follows DONE (with "TAG" the IDLE's tag).
struct WatchServerScript {
    // The defaults make a server that plays along from login to the end of IDLE, so a test sets
    // just the reply it wants to differ.
    QByteArray login = "TAG OK logged in\r\n";
    QByteArray capabilities = idleCapabilities;
    ServerSteps idle = {ServerStep::send("+ idling\r\n")};
    QByteArray done = "TAG OK idle done\r\n";
};

void playWatchServer(ScriptedImapServer &server, WatchServerScript script)
{
    // DONE carries no tag, so the tag of the last IDLE has to outlive the call that saw it. The
    // shared pointer lets the responder write it although the lambda's own captures are const, and
    // copies of the responder share the one value. After "i2 IDLE", a DONE is answered with "i2 OK
    // idle done".
    auto idleTag = std::make_shared<QByteArray>();
    server.setResponder([script, idleTag](const QByteArray &line) -> ServerSteps {
        if (line == "DONE") {
            QByteArray reply = script.done;
            return {ServerStep::send(reply.replace("TAG", *idleTag))};
        }
        const qsizetype space = line.indexOf(' ');
        const QByteArray tag = line.left(space);
        const QByteArray command = line.mid(space + 1);
        // The text comes in by value because replace() changes it in place. It swaps out any "TAG"
        // it finds, so a scripted reply can't use those capitals for anything else.
        auto answer = [&](QByteArray text) { return ServerSteps{ServerStep::send(text.replace("TAG", tag))}; };
        if (command.startsWith("LOGIN")) return answer(script.login);
        if (command == "CAPABILITY") return answer(script.capabilities);
        if (command.startsWith("EXAMINE")) return answer(examined);
        if (command == "LOGOUT") return answer("* BYE\r\nTAG OK bye\r\n");
        if (command == "IDLE") {
            *idleTag = tag;
            ServerSteps steps = script.idle;
            for (ServerStep &step : steps)
                step.bytes.replace("TAG", tag);
            return steps;
        }
        // No steps means silence: a command not listed above gets no reply, and the client has to
        // run into its own time limit.
        return {};
    });
}

struct WatchRun {
    std::shared_ptr<ImapInboxWatch> watch;
    std::optional<InboxWatchOutcome> outcome;
    int watching = 0;
    int newMail = 0;
};

// Starts a watch; the outcome lands in the returned record when it ends.
std::shared_ptr<WatchRun> startWatch(const ScriptedImapServer &server, InboxWatchLimits limits = {},
                                     ImapConnectionOptions options = scriptedServerOptions())
{
    auto run = std::make_shared<WatchRun>();
    run->watch = std::make_shared<ImapInboxWatch>(options, limits);
    InboxWatchEvents events;
    // The callbacks hold a plain pointer: a shared one would make a cycle if the watch keeps its
    // events, since the record owns the watch. The coroutine below holds the record by shared
    // pointer, so it is still there while the watch runs.
    events.watching = [run = run.get()] { ++run->watching; };
    events.newMail = [run = run.get()] { ++run->newMail; };
    // The lambda captures nothing and takes all it needs as parameters. A coroutine keeps its
    // parameters in its frame, while captures would stay in the lambda object, which is gone at
    // the end of this statement, with the coroutine possibly still suspended.
    [](std::shared_ptr<WatchRun> run, InboxWatchRequest request, InboxWatchEvents events) -> QCoro::Task<void> {
        QCoro::Task<InboxWatchOutcome> watching = run->watch->run(std::move(request), std::move(events));
        run->outcome = co_await std::move(watching);
    }(run, requestFor(server.port()), std::move(events));
    return run;
}

QList<QByteArray> linesOf(const ScriptedImapServer &server)
{
    return server.receivedLines();
}

} // namespace

TEST(InboxWatch, ExaminesReadOnlyAndReportsEachGrowthOfTheInbox)
{
    ScriptedImapServer server;
    WatchServerScript script;
    // Counted from the two messages of EXAMINE: 3 is the first growth, 3 again is none, the
    // EXPUNGE brings it down to 2, and the last 3 is the second growth.
    script.idle = {ServerStep::send("+ idling\r\n"), ServerStep::pause(50ms),
                   ServerStep::send("* 3 EXISTS\r\n* 1 RECENT\r\n"), ServerStep::pause(50ms),
                   // The same count again, a flag change and a removal: nothing new.
                   ServerStep::send("* 3 EXISTS\r\n* 1 FETCH (FLAGS (\\Seen))\r\n* 2 EXPUNGE\r\n"),
                   ServerStep::pause(50ms),
                   // Back to three after the removal: a new message.
                   ServerStep::send("* 3 EXISTS\r\n")};
    playWatchServer(server, script);
    auto run = startWatch(server);

    ASSERT_TRUE(QTest::qWaitFor([&] { return run->newMail == 2; }, 5000)) << run->newMail;
    // The wait above returns as soon as the count is 2; this pause gives a surplus third report
    // time to show up.
    QTest::qWait(100);
    EXPECT_EQ(run->newMail, 2);
    EXPECT_EQ(run->watching, 1);
    EXPECT_FALSE(run->outcome);

    run->watch->interrupt();
    ASSERT_TRUE(QTest::qWaitFor([&] { return run->outcome.has_value(); }, 2000));
    EXPECT_EQ(run->outcome->end, InboxWatchEnd::interrupted);
    // The list ends at IDLE: an interrupted watch sends neither DONE nor LOGOUT, it just drops the
    // connection.
    EXPECT_EQ(linesOf(server), (QList<QByteArray>{"w001 LOGIN \"ana@example.com\" \"s3gredo\"", "w002 CAPABILITY",
                                                  "w003 EXAMINE \"INBOX\"", "i1 IDLE"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.connectionClosed(); }, 2000));
}

TEST(InboxWatch, RenewsIdleWithDoneAtItsInterval)
{
    ScriptedImapServer server;
    playWatchServer(server, {});
    InboxWatchLimits limits;
    limits.idleRenewal = 150ms;
    auto run = startWatch(server, limits);

    ASSERT_TRUE(QTest::qWaitFor([&] { return linesOf(server).contains("i3 IDLE"); }, 5000));
    run->watch->interrupt();
    ASSERT_TRUE(QTest::qWaitFor([&] { return run->outcome.has_value(); }, 2000));
    EXPECT_EQ(run->outcome->end, InboxWatchEnd::interrupted);
    const QList<QByteArray> lines = linesOf(server);
    // Skips LOGIN, CAPABILITY and EXAMINE. Five lines are taken instead of the whole rest, because
    // another DONE may go out before the interrupt.
    EXPECT_EQ(lines.mid(3, 5), (QList<QByteArray>{"i1 IDLE", "DONE", "i2 IDLE", "DONE", "i3 IDLE"}));
    // One watch, however often it renews.
    EXPECT_EQ(run->watching, 1);
    EXPECT_EQ(server.handshakesCompleted(), 1);
}

TEST(InboxWatch, EachWayOfEndingIsReportedAsItsKind)
{
    struct Case {
        const char *name;
        WatchServerScript script;
        InboxWatchEnd end;
        int watching;
    };
    WatchServerScript noIdle;
    // IDLEX begins with IDLE, so a search for the bare letters would take this server for one that
    // offers it.
    noIdle.capabilities = "* CAPABILITY IMAP4rev1 IDLEX\r\nTAG OK done\r\n";
    WatchServerScript refused;
    refused.login = "TAG NO [AUTHENTICATIONFAILED] wrong\r\n";
    WatchServerScript bad;
    bad.login = "TAG BAD what\r\n";
    WatchServerScript odd;
    odd.login = "TAG MAYBE\r\n";
    WatchServerScript idleRefused;
    idleRefused.idle = {ServerStep::send("TAG BAD not now\r\n")};
    WatchServerScript closes;
    closes.idle = {ServerStep::send("+ idling\r\n"), ServerStep::pause(50ms), ServerStep::send("* BYE going\r\n"),
                   ServerStep::close()};
    WatchServerScript endsByItself;
    endsByItself.idle = {ServerStep::send("+ idling\r\n"), ServerStep::pause(50ms), ServerStep::send("TAG OK enough\r\n")};
    WatchServerScript neverContinues;
    // The server stays silent after IDLE, so this case lasts until the client's time limit; with
    // the scripted options a command has 1 s.
    neverContinues.idle = {};
    const Case cases[] = {
        {"no IDLE among the capabilities", noIdle, InboxWatchEnd::noIdle, 0},
        {"LOGIN answered NO", refused, InboxWatchEnd::authFailed, 0},
        {"LOGIN answered BAD", bad, InboxWatchEnd::authFailed, 0},
        {"LOGIN answered otherwise", odd, InboxWatchEnd::failed, 0},
        {"IDLE refused", idleRefused, InboxWatchEnd::failed, 0},
        {"connection closed during IDLE", closes, InboxWatchEnd::failed, 1},
        {"IDLE completed by the server", endsByItself, InboxWatchEnd::failed, 1},
        {"no continuation for IDLE", neverContinues, InboxWatchEnd::failed, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer server;
        playWatchServer(server, c.script);
        auto run = startWatch(server);
        ASSERT_TRUE(QTest::qWaitFor([&] { return run->outcome.has_value(); }, 5000));
        EXPECT_EQ(run->outcome->end, c.end) << run->outcome->detail.toStdString();
        if (std::string(c.name) == "IDLE refused") {
            // Refused, not merely unanswered until the time limit.
            EXPECT_TRUE(run->outcome->detail.contains(QStringLiteral("IDLE refused"))) << run->outcome->detail.toStdString();
        }
        EXPECT_EQ(run->watching, c.watching);
        EXPECT_FALSE(run->outcome->detail.contains(QStringLiteral("s3gredo")));
    }
}

TEST(InboxWatch, NoIdleLogsOutAndAuthFailureSendsNothingMore)
{
    WatchServerScript noIdle;
    noIdle.capabilities = "* CAPABILITY IMAP4rev1\r\nTAG OK done\r\n";
    ScriptedImapServer server;
    playWatchServer(server, noIdle);
    auto run = startWatch(server);
    ASSERT_TRUE(QTest::qWaitFor([&] { return run->outcome.has_value(); }, 5000));
    EXPECT_EQ(linesOf(server).last(), "w004 LOGOUT");

    WatchServerScript refused;
    refused.login = "TAG NO wrong\r\n";
    ScriptedImapServer refusing;
    playWatchServer(refusing, refused);
    auto second = startWatch(refusing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->outcome.has_value(); }, 5000));
    // The one line is LOGIN: after a refusal the client sends neither CAPABILITY nor LOGOUT.
    EXPECT_EQ(linesOf(refusing).size(), 1);
}

TEST(InboxWatch, ServerThatNeverAnswersDoneEndsWithinTheCommandLimit)
{
    ScriptedImapServer server;
    WatchServerScript script;
    // The responder still answers DONE, but with no bytes, so the tagged completion of IDLE
    // doesn't come.
    script.done = "";
    playWatchServer(server, script);
    InboxWatchLimits limits;
    limits.idleRenewal = 100ms;
    QElapsedTimer clock;
    clock.start();
    auto run = startWatch(server, limits);  // command limit 1 s
    ASSERT_TRUE(QTest::qWaitFor([&] { return run->outcome.has_value(); }, 5000));
    EXPECT_EQ(run->outcome->end, InboxWatchEnd::failed);
    EXPECT_TRUE(run->outcome->detail.contains(QStringLiteral("no tagged reply"))) << run->outcome->detail.toStdString();
    // About 100 ms to the first DONE plus the 1 s command limit makes 1.1 s. The lower bound shows
    // that the client waited for the reply; the upper one leaves room for a slow machine.
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST(InboxWatch, FloodDuringIdleEndsTheWatchWithBoundedMemory)
{
    struct Case {
        const char *name;
        QByteArray flood;
        const char *detail;
    };
    // In the second flood the count goes 9, 8, 9 and so on, so each round looks like new mail;
    // such lines must count toward the cap like the chatter of the first.
    const Case cases[] = {
        // Short lines: the line cap ends it before the processor is spent.
        {"endless short lines", "* OK still here\r\n", "untagged lines"},
        {"endless count changes", "* 9 EXISTS\r\n* 9 EXPUNGE\r\n", "untagged lines"},
        // One line without an end: the memory bound ends it.
        {"one endless line", QByteArray(4096, 'x'), "exceeds"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer server;
        WatchServerScript script;
        script.idle = {ServerStep::send("+ idling\r\n"), ServerStep::flood(c.flood)};
        playWatchServer(server, script);
        ImapConnectionOptions options = scriptedServerOptions();
        options.maxReplyMemory = inboxWatchReplyMemory;
        QElapsedTimer clock;
        clock.start();
        auto run = startWatch(server, {}, options);
        ASSERT_TRUE(QTest::qWaitFor([&] { return run->outcome.has_value(); }, 10000));
        EXPECT_EQ(run->outcome->end, InboxWatchEnd::failed);
        EXPECT_TRUE(run->outcome->detail.contains(QLatin1String(c.detail))) << run->outcome->detail.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.connectionClosed(); }, 5000));
        // The client stopped reading at its bound: the server could hand over
        // little more than that (socket buffers aside).
        EXPECT_LT(server.floodedBytes(), inboxWatchReplyMemory + 16 * 1024 * 1024);
        std::printf("[ FLOOD    ] %s: ended after %lld ms, %lld octets sent by the server\n", c.name,
                    qint64(clock.elapsed()), server.floodedBytes());
    }
}

TEST(InboxWatch, CapabilityListingsAreReadWordForWord)
{
    EXPECT_TRUE(TavriImap::capabilitiesOfferIdle({"* CAPABILITY IMAP4rev1 IDLE", "a OK"}));
    EXPECT_TRUE(TavriImap::capabilitiesOfferIdle({"* capability idle imap4rev1"}));
    EXPECT_TRUE(TavriImap::capabilitiesOfferIdle({"a OK [CAPABILITY IMAP4rev1 IDLE] done"}));
    // The word has to match whole: neither XIDLE nor IDLEX will do.
    EXPECT_FALSE(TavriImap::capabilitiesOfferIdle({"* CAPABILITY IMAP4rev1 XIDLE IDLEX"}));
    EXPECT_FALSE(TavriImap::capabilitiesOfferIdle({"* OK IDLE is nice", "a OK"}));
}
