#pragma once

// One TLS connection to an IMAP server for the length of one conversation:
// opening it, cutting the incoming octets into Latin-1 lines, waiting for the
// greeting, sending one tagged command at a time and collecting its reply.
// It knows nothing about what the commands mean.

#include "imap/reply_lines.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

class QSslSocket;

struct ImapTimeLimits {
    std::chrono::milliseconds connect{20'000};
    std::chrono::milliseconds greeting{12'000};
    std::chrono::milliseconds command{20'000};
    // Any command that fetches message bodies (whole or partial).
    std::chrono::milliseconds bodyFetch{90'000};
};

struct ImapConnectionOptions {
    // Trusted on top of the platform's certificate store; empty in production.
    // Tests put their generated test CA here. Verification is never turned off.
    QList<QSslCertificate> extraTrustedCas;
    ImapTimeLimits limits;
    // The most memory one reply may take while it is collected: its lines
    // are kept as text (two bytes an octet, plus some bookkeeping per line),
    // so the default leaves room for a whole message of about 256 MB. A
    // server that sends more is broken or hostile, and the conversation ends.
    qint64 maxReplyMemory = qint64(512) * 1024 * 1024;
};

// What one command's reply can legitimately hold, in octets on the wire,
// when the command itself limits it (a page of partial fetches). Replies
// beyond it end the conversation at once with a stream error.
struct ImapReplyBound {
    qint64 maxLiteralOctets = std::numeric_limits<qint64>::max();  // one announced literal
    qint64 maxReplyOctets = std::numeric_limits<qint64>::max();    // the whole reply, literals included
};

// Why a session gave up. Each kind becomes its own user message in the
// conversation above.
enum class ImapFailureKind {
    socket,        // name lookup, refused, reset, the connection not open in time, or
                   // closed by the server before the awaited reply was complete
    tlsHandshake,  // handshake or certificate failure
    timeout,       // no greeting or no tagged reply in time
    stream,        // read error on the established connection, or a reply larger
                   // than its command can return
};

class ImapSessionError : public std::runtime_error {
public:
    ImapSessionError(ImapFailureKind kind, const QString &text);
    ImapFailureKind kind() const { return m_kind; }

private:
    ImapFailureKind m_kind;
};

// Raised before anything is sent when a text cannot travel as an IMAP quoted
// string (CR, LF and NUL have no escape there).
class ImapQuotingError : public std::invalid_argument {
public:
    ImapQuotingError();
};

class ImapSession : public QObject {
    Q_OBJECT
public:
    explicit ImapSession(ImapConnectionOptions options = {}, QObject *parent = nullptr);
    ~ImapSession() override;

    // Opens the TLS connection and starts reading. Throws ImapSessionError
    // (socket or tlsHandshake).
    QCoro::Task<void> open(QString host, quint16 port);

    // Waits for the first line starting "* OK". Throws ImapSessionError (timeout).
    QCoro::Task<void> waitForGreeting();

    // Sends "tag command" and returns every line received until the tagged
    // completion line, which is the last one, each marked as literal data or
    // protocol. Throws ImapSessionError: timeout; socket when the server
    // closes the connection first; stream on a read error, or when the reply
    // outgrows the bound or would take more than maxReplyMemory (a literal
    // announced beyond either fails before its data). A stream error tears
    // the socket down at once.
    QCoro::Task<ImapReply> sendCommand(QString tag, QString command, std::optional<ImapReplyBound> bound = {});

    // Commands the server first accepts with a continuation request, as
    // IDLE. Sends "tag command" and waits, within the command limit, for the
    // "+" line: answers nothing once it came, or the whole reply when the
    // server completed the command instead (a refusal). While the command
    // runs, the untagged lines the server sends are queued for
    // takeUntaggedLines; the queue counts against maxReplyMemory and the
    // bound limits each literal among them. Throws like sendCommand.
    QCoro::Task<std::optional<ImapReply>> startContinuedCommand(QString tag, QString command, ImapReplyBound bound);
    // The untagged lines queued since the last call, waiting up to `limit`
    // for the first; empty on time-out. Throws ImapSessionError: socket when
    // the server closes the connection, stream on a read error or when the
    // server completes the command by itself.
    QCoro::Task<QStringList> takeUntaggedLines(std::chrono::milliseconds limit);
    // Ends the continued command by sending `line` (DONE) and waits, within
    // the command limit, for its tagged completion. Throws like sendCommand.
    QCoro::Task<ImapReply> finishContinuedCommand(QString line);

    // Drops the connection and makes whatever waits on it fail with a stream
    // error; a waiting conversation resumes inside this call (so the session
    // must outlive the call: its owner keeps it alive across it).
    void interrupt();

    // Stops reading and destroys the socket at once; no graceful close.
    // Safe whether or not the connection ever opened, and more than once.
    void teardown();

    // For tests and diagnostics: sees each command line as it is sent
    // (LOGIN lines carry the password, so never log what it receives).
    void setCommandObserver(std::function<void(const QString &tag, const QString &command)> observer);

    // The text as an IMAP quoted string. Throws ImapQuotingError for CR, LF or NUL.
    static QString quoteImap(const QString &text);

private:
    struct WakeAwaiter;

    void readAvailable();
    void handleLine(ImapLine &&line);
    void handleContinuedLine(ImapLine &&line);
    bool isTaggedCompletion(const QString &line) const;
    // Checks the connection, then makes tag the command in flight.
    void beginCommand(const QString &tag, const ImapReplyBound &bound);
    void writeLine(const QString &line);
    void endCommand();
    // Waits for the tagged completion of the command in flight and ends it.
    QCoro::Task<ImapReply> awaitTaggedReply(QString tag, std::chrono::milliseconds limit);
    // Throws why a wait for the reply to tag ended without it.
    [[noreturn]] void throwMissingReply(const QString &tag, std::chrono::milliseconds limit);
    void onSocketError();
    void onStreamEnded();
    // Ends the conversation with a stream error and drops the connection.
    void failStream(const QString &text);

    // Suspends the calling coroutine until done() holds or the limit runs
    // out; returns false on time-out.
    QCoro::Task<bool> waitUntil(std::function<bool()> done, std::chrono::milliseconds limit);
    void wake();
    void resumeWaiter();

    ImapConnectionOptions m_options;
    std::unique_ptr<QSslSocket> m_socket;
    std::function<void(const QString &, const QString &)> m_commandObserver;

    // Waiting.
    QTimer m_limitTimer;
    std::coroutine_handle<> m_waiter;
    bool m_wakePosted = false;
    bool m_limitExpired = false;

    // Opening.
    bool m_encrypted = false;
    bool m_openFailed = false;

    // Conversation.
    bool m_greeted = false;
    bool m_replyPending = false;
    QString m_currentTag;
    ImapReply m_replyLines;
    std::optional<ImapReply> m_reply;
    ImapReplyBound m_bound;
    qint64 m_replyOctets = 0;  // octets received since the command in flight was sent
    qint64 m_replyMemory = 0;  // what its collected lines take, as estimated by lineMemory
    std::optional<ImapSessionError> m_streamError;
    // A continued command (IDLE) in flight: its "+" line seen, and the
    // untagged lines not yet taken.
    bool m_continued = false;
    bool m_continuationSeen = false;
    QStringList m_untagged;
    bool m_streamEnded = false;
    bool m_readingStopped = false;

    ImapLineReader m_reader;
};
