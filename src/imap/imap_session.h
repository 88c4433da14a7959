#pragma once

// One TLS connection to an IMAP server for the length of one conversation:
// opening it, cutting the incoming octets into Latin-1 lines, waiting for the
// greeting, sending one tagged command at a time and collecting its reply.
// It knows nothing about what the commands mean.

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
};

// Why a session gave up. Each kind becomes its own user message in the
// conversation above.
enum class ImapFailureKind {
    socket,        // name lookup, refused, reset, or the connection not open in time
    tlsHandshake,  // handshake or certificate failure
    timeout,       // no greeting or no tagged reply in time
    stream,        // read error on the established connection while a reply was awaited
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
    // completion line, which is the last one. Throws ImapSessionError
    // (timeout, or stream with the read error).
    QCoro::Task<QStringList> sendCommand(QString tag, QString command);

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
    void consumeOctet(char octet);
    void finishLine(bool terminatorInLiteral);
    void handleLine(const QString &line, bool insideLiteral);
    void onSocketError();
    void startAnnouncedLiteral();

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
    QStringList m_replyLines;
    std::optional<QStringList> m_reply;
    std::optional<ImapSessionError> m_streamError;
    bool m_readingStopped = false;

    // Line assembly across reads.
    QByteArray m_line;
    bool m_lineOpen = false;
    bool m_lineStartsInLiteral = false;
    qsizetype m_literalTailFrom = 0;  // index in m_line where literal data ended
    bool m_skipLineFeed = false;      // a CR just ended a line; a following LF belongs to it
    bool m_lineFeedInLiteral = false;
    qint64 m_announcedLiteral = 0;    // octet count of a {N} waiting for its line end
    qint64 m_literalRemaining = 0;
};
