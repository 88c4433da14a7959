// Fuzz target for the IMAP session's line and literal framing: the input is
// the reply a scripted TLS server on loopback sends to one command, in up to
// four writes, after which it closes the connection. The session under test
// is the real one, reading from a real socket.
//
// Input: first octet = how the reply is cut into writes; the rest = the reply.
#include "fuzz_support.h"

#include "imap/imap_session.h"
#include "imap/reply_lines.h"

#include "support/scripted_imap_server.h"
#include "support/test_certificates.h"

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;

QCoro::Task<std::optional<ImapReply>> converse(ImapSession &session, quint16 port)
{
    std::optional<ImapReply> lines;
    try {
        co_await session.open(QStringLiteral("127.0.0.1"), port);
        co_await session.waitForGreeting();
        lines = co_await session.sendCommand(QStringLiteral("h1"), QStringLiteral("NOOP"));
    } catch (const ImapSessionError &) {
    }
    session.teardown();
    co_return lines;
}

ServerSteps replyInWrites(const QByteArray &reply, int writes)
{
    ServerSteps steps;
    const qsizetype piece = std::max<qsizetype>(1, (reply.size() + writes - 1) / writes);
    for (qsizetype at = 0; at < reply.size(); at += piece) {
        if (at > 0)
            steps.append(ServerStep::pause(0ms));
        steps.append(ServerStep::send(reply.mid(at, piece)));
    }
    steps.append(ServerStep::close());
    return steps;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::application();
    if (size == 0)
        return 0;
    // The server keeps every socket it accepted and every line it read until it
    // goes; a fresh one now and then keeps the harness itself from growing.
    static std::unique_ptr<ScriptedImapServer> server;
    static int conversations = 0;
    if (!server || ++conversations % 200 == 0)
        server = std::make_unique<ScriptedImapServer>();

    const int writes = 1 + data[0] % 4;
    const QByteArray reply = fuzz::bytes(data + 1, size - 1);
    server->setResponder([&](const QByteArray &) { return replyInWrites(reply, writes); });

    ImapConnectionOptions options;
    options.extraTrustedCas = TestCertificates::shared().trustedCas();
    options.limits.connect = 5s;
    options.limits.greeting = 2s;
    // Long enough for a 64 KB reply over loopback; a reply that never ends
    // its command costs this much.
    options.limits.command = 300ms;
    ImapSession session(options);
    const std::optional<ImapReply> received = QCoro::waitFor(converse(session, server->port()));
    if (!received)
        return 0;
    const QStringList *lines = &received->lines;

    // The reply lines are the sent octets cut where the saved-reply splitter
    // cuts them (literal data is cut into lines too), ending at the tagged line.
    const ImapReply expectedReply = imapReplyFromBytes(reply);
    const QStringList &expected = expectedReply.lines;
    fuzz::check(received->inLiteral == expectedReply.inLiteral.mid(0, lines->size()),
                "literal marks match the saved-reply reader's", lines->join(QLatin1Char('\n')));
    fuzz::check(!lines->isEmpty() && lines->size() <= expected.size(), "reply no longer than what was sent",
                lines->join(QLatin1Char('\n')));
    fuzz::check(*lines == expected.mid(0, lines->size()), "reply lines are the octets cut at line ends",
                lines->join(QLatin1Char('\n')));
    fuzz::check(lines->last().left(3).toUpper() == QLatin1String("H1 "), "reply ends at the tagged line",
                lines->last());
    return 0;
}
