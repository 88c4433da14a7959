#include "imap/imap_session.h"

#include <QMetaObject>
#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>
#include <utility>

namespace {

// Replies are cut into lines in slices of this size, so that an oversized
// one is noticed within a slice of its bound, however much one read returns.
constexpr qsizetype readSlice = 64 * 1024;

// What a collected line takes: its text (two bytes an octet) and, generously,
// the string's header and its slot in the reply's lists. Counting the slot
// keeps a flood of tiny or empty lines bounded too.
constexpr qint64 lineOverhead = 96;
qint64 lineMemory(qint64 octets)
{
    return 2 * octets + lineOverhead;
}

bool isTlsFailure(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
        return true;
    default:
        return false;
    }
}

QString describeHandshakeErrors(const QList<QSslError> &errors)
{
    QStringList texts;
    for (const QSslError &error : errors)
        texts.append(error.errorString());
    return texts.join(QStringLiteral("; "));
}

} // namespace

ImapSessionError::ImapSessionError(ImapFailureKind kind, const QString &text)
    : std::runtime_error(text.toStdString()), m_kind(kind)
{
}

ImapQuotingError::ImapQuotingError()
    : std::invalid_argument("text with CR, LF or NUL cannot be sent as an IMAP quoted string")
{
}

struct ImapSession::WakeAwaiter {
    ImapSession *session;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { session->m_waiter = handle; }
    void await_resume() const noexcept {}
};

ImapSession::ImapSession(ImapConnectionOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    m_limitTimer.setSingleShot(true);
    connect(&m_limitTimer, &QTimer::timeout, this, [this] {
        m_limitExpired = true;
        wake();
    });
}

ImapSession::~ImapSession()
{
    teardown();
}

void ImapSession::setCommandObserver(std::function<void(const QString &, const QString &)> observer)
{
    m_commandObserver = std::move(observer);
}

QCoro::Task<void> ImapSession::open(QString host, quint16 port)
{
    m_socket = std::make_unique<QSslSocket>();
    QSslConfiguration tls = m_socket->sslConfiguration();
    if (!m_options.extraTrustedCas.isEmpty())
        tls.addCaCertificates(m_options.extraTrustedCas);
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    m_socket->setSslConfiguration(tls);

    QSslSocket *socket = m_socket.get();
    connect(socket, &QSslSocket::readyRead, this, &ImapSession::readAvailable);
    connect(socket, &QSslSocket::encrypted, this, [this] {
        m_encrypted = true;
        wake();
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, &ImapSession::onSocketError);
    connect(socket, &QAbstractSocket::disconnected, this, [this] {
        if (m_encrypted)
            onStreamEnded();
    });
    socket->connectToHostEncrypted(host, port);

    co_await waitUntil([this] { return m_encrypted || m_openFailed || m_streamError.has_value(); },
                       m_options.limits.connect);
    if (!m_encrypted) {
        // Classify while the socket still holds its error, then drop it.
        std::optional<ImapSessionError> failure;
        if (!m_socket) {
            failure.emplace(ImapFailureKind::socket, QStringLiteral("connection torn down while opening"));
        } else if (!m_socket->sslHandshakeErrors().isEmpty()) {
            failure.emplace(ImapFailureKind::tlsHandshake, describeHandshakeErrors(m_socket->sslHandshakeErrors()));
        } else if (m_openFailed && isTlsFailure(m_socket->error())) {
            failure.emplace(ImapFailureKind::tlsHandshake, m_socket->errorString());
        } else if (m_openFailed) {
            failure.emplace(ImapFailureKind::socket, m_socket->errorString());
        } else {
            failure.emplace(ImapFailureKind::socket,
                            QStringLiteral("connection to %1:%2 not open within %3 ms")
                                .arg(host).arg(port).arg(m_options.limits.connect.count()));
        }
        teardown();
        throw *failure;
    }
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

QCoro::Task<void> ImapSession::waitForGreeting()
{
    // A server that closes the connection (or breaks the stream) will not
    // greet any more: stop waiting at once. The missing greeting is still a
    // time-out, as for a server that greets with BYE.
    co_await waitUntil([this] { return m_greeted || m_streamEnded || m_streamError.has_value(); },
                       m_options.limits.greeting);
    if (m_greeted)
        co_return;
    if (m_streamError)
        throw *m_streamError;
    throw ImapSessionError(ImapFailureKind::timeout, m_streamEnded
                                                         ? QStringLiteral("connection closed without a greeting")
                                                         : QStringLiteral("no greeting from the server"));
}

void ImapSession::beginCommand(const QString &tag, const ImapReplyBound &bound)
{
    if (m_streamError)
        throw *m_streamError;
    if (!m_socket)
        throw ImapSessionError(ImapFailureKind::stream, QStringLiteral("connection is not open"));

    // Whatever already sits in the socket arrived before this command and
    // belongs to no reply.
    readAvailable();
    if (m_streamError)
        throw *m_streamError;
    if (m_streamEnded)
        throw ImapSessionError(ImapFailureKind::socket,
                               QStringLiteral("the server closed the connection before %1 was sent").arg(tag));

    m_currentTag = tag;
    m_replyLines = {};
    m_reply.reset();
    m_replyOctets = 0;
    m_replyMemory = 0;
    m_bound = bound;
    m_replyPending = true;
}

void ImapSession::writeLine(const QString &line)
{
    m_socket->write((line + QLatin1String("\r\n")).toUtf8());
    m_socket->flush();
}

void ImapSession::endCommand()
{
    m_replyPending = false;
    m_continued = false;
    m_continuationSeen = false;
    m_untagged.clear();
    m_currentTag.clear();
    m_replyLines = {};
    m_replyMemory = 0;
}

void ImapSession::throwMissingReply(const QString &tag, std::chrono::milliseconds limit)
{
    if (m_streamError)
        throw *m_streamError;
    if (m_streamEnded)
        throw ImapSessionError(ImapFailureKind::socket,
                               QStringLiteral("the server closed the connection before the reply to %1 was complete")
                                   .arg(tag));
    throw ImapSessionError(ImapFailureKind::timeout,
                           QStringLiteral("no tagged reply to %1 within %2 ms").arg(tag).arg(limit.count()));
}

QCoro::Task<ImapReply> ImapSession::sendCommand(QString tag, QString command, std::optional<ImapReplyBound> bound)
{
    beginCommand(tag, bound.value_or(ImapReplyBound{}));
    if (m_commandObserver)
        m_commandObserver(tag, command);
    writeLine(tag + QLatin1Char(' ') + command);

    const auto limit = command.contains(QLatin1String("BODY.PEEK[]")) ? m_options.limits.bodyFetch
                                                                       : m_options.limits.command;
    co_return co_await awaitTaggedReply(tag, limit);
}

QCoro::Task<ImapReply> ImapSession::awaitTaggedReply(QString tag, std::chrono::milliseconds limit)
{
    co_await waitUntil([this] { return m_reply.has_value() || m_streamError.has_value() || m_streamEnded; },
                       limit);
    std::optional<ImapReply> reply = std::exchange(m_reply, std::nullopt);
    endCommand();
    if (reply)
        co_return std::move(*reply);
    throwMissingReply(tag, limit);
}

QCoro::Task<std::optional<ImapReply>> ImapSession::startContinuedCommand(QString tag, QString command,
                                                                         ImapReplyBound bound)
{
    beginCommand(tag, bound);
    m_continued = true;
    m_continuationSeen = false;
    m_untagged.clear();
    if (m_commandObserver)
        m_commandObserver(tag, command);
    writeLine(tag + QLatin1Char(' ') + command);

    const auto limit = m_options.limits.command;
    co_await waitUntil(
        [this] { return m_continuationSeen || m_reply.has_value() || m_streamError.has_value() || m_streamEnded; },
        limit);
    if (m_reply) {
        std::optional<ImapReply> refusal = std::exchange(m_reply, std::nullopt);
        endCommand();
        co_return refusal;
    }
    if (m_continuationSeen && !m_streamError && !m_streamEnded)
        co_return std::nullopt;
    const QString failedTag = m_currentTag;
    endCommand();
    throwMissingReply(failedTag, limit);
}

QCoro::Task<QStringList> ImapSession::takeUntaggedLines(std::chrono::milliseconds limit)
{
    if (!m_continued)
        throw ImapSessionError(ImapFailureKind::stream, QStringLiteral("no continued command in flight"));
    co_await waitUntil(
        [this] { return !m_untagged.isEmpty() || m_reply.has_value() || m_streamError.has_value() || m_streamEnded; },
        limit);
    // Lines that came before the end are still handed out; the end is
    // reported by the next call.
    if (!m_untagged.isEmpty()) {
        m_replyMemory = 0;
        co_return std::exchange(m_untagged, {});
    }
    if (m_streamError)
        throw *m_streamError;
    if (m_streamEnded)
        throw ImapSessionError(ImapFailureKind::socket,
                               QStringLiteral("the server closed the connection during %1").arg(m_currentTag));
    if (m_reply)
        throw ImapSessionError(ImapFailureKind::stream,
                               QStringLiteral("the server completed %1 by itself").arg(m_currentTag));
    co_return QStringList{};
}

QCoro::Task<ImapReply> ImapSession::finishContinuedCommand(QString line)
{
    if (!m_continued)
        throw ImapSessionError(ImapFailureKind::stream, QStringLiteral("no continued command in flight"));
    const QString tag = m_currentTag;
    if (m_streamError)
        throw *m_streamError;
    if (!m_socket || m_streamEnded)
        throw ImapSessionError(ImapFailureKind::socket,
                               QStringLiteral("the server closed the connection during %1").arg(tag));
    if (m_commandObserver)
        m_commandObserver(QString(), line);
    writeLine(line);
    co_return co_await awaitTaggedReply(tag, m_options.limits.command);
}

void ImapSession::interrupt()
{
    failStream(QStringLiteral("the conversation was ended by its owner"));
    // The owner's call, not a socket signal: a waiting conversation goes on
    // at once, so that it ends even when no event loop runs any more.
    resumeWaiter();
}

void ImapSession::teardown()
{
    m_limitTimer.stop();
    m_readingStopped = true;
    if (!m_socket)
        return;
    std::unique_ptr<QSslSocket> socket = std::move(m_socket);
    socket->disconnect(this);
    socket->abort();
}

QString ImapSession::quoteImap(const QString &text)
{
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0)))
        throw ImapQuotingError();
    QString escaped = text;
    escaped.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    escaped.replace(QLatin1String("\""), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

void ImapSession::readAvailable()
{
    while (m_socket && !m_readingStopped && m_socket->bytesAvailable() > 0) {
        const QByteArray octets = m_socket->read(readSlice);
        if (m_replyPending)
            m_replyOctets += octets.size();
        m_reader.feed(octets, [this](ImapLine &&line) { handleLine(std::move(line)); });
        if (m_readingStopped)
            return;
        // An endless line, literal or run of lines: the reply (or a line
        // between commands) has outgrown what its command can be answered with.
        const qint64 held = lineMemory(m_reader.openLineSize()) + (m_replyPending ? m_replyMemory : 0);
        if (m_replyPending && !m_reply && m_replyOctets > m_bound.maxReplyOctets) {
            failStream(QStringLiteral("the reply to %1 exceeds %2 octets").arg(m_currentTag).arg(m_bound.maxReplyOctets));
            return;
        }
        if ((!m_replyPending || !m_reply) && held > m_options.maxReplyMemory) {
            failStream(QStringLiteral("the reply to %1 exceeds %2 bytes of memory")
                           .arg(m_replyPending ? m_currentTag : QStringLiteral("no command"))
                           .arg(m_options.maxReplyMemory));
            return;
        }
    }
}

void ImapSession::handleLine(ImapLine &&line)
{
    if (m_readingStopped)
        return;
    if (!line.insideLiteral && !m_greeted && line.text.startsWith(QLatin1String("* OK"))) {
        m_greeted = true;
        wake();
    }
    if (!m_replyPending)
        return;
    if (line.announcedLiteral > 0 && !m_reply) {
        // Known before a single octet of it arrives: a literal the command
        // cannot be answered with fails at once.
        const qint64 octetRoom = m_bound.maxReplyOctets - std::min(m_replyOctets, m_bound.maxReplyOctets);
        const qint64 memoryRoom = m_options.maxReplyMemory - std::min(m_replyMemory, m_options.maxReplyMemory);
        if (line.announcedLiteral > m_bound.maxLiteralOctets || line.announcedLiteral > octetRoom
            || line.announcedLiteral > memoryRoom / 2) {
            failStream(QStringLiteral("the reply to %1 announces a literal of %2 octets, more than it can hold")
                           .arg(m_currentTag)
                           .arg(line.announcedLiteral));
            return;
        }
    }
    if (m_continued) {
        handleContinuedLine(std::move(line));
        return;
    }
    const bool insideLiteral = line.insideLiteral;
    m_replyMemory += lineMemory(line.text.size());
    m_replyLines.append(std::move(line.text), insideLiteral);
    if (m_currentTag.isEmpty() || insideLiteral || m_reply)
        return;
    if (isTaggedCompletion(m_replyLines.lines.last())) {
        m_reply = m_replyLines;
        wake();
    }
}

bool ImapSession::isTaggedCompletion(const QString &line) const
{
    const QString expected = m_currentTag.toUpper() + QLatin1Char(' ');
    return line.left(expected.size()).toUpper() == expected;
}

// During a continued command only its "+" line and its completion are the
// reply; every other line is an event for the owner, queued until taken.
void ImapSession::handleContinuedLine(ImapLine &&line)
{
    if (m_reply)
        return;
    if (!line.insideLiteral && isTaggedCompletion(line.text)) {
        m_replyLines.append(std::move(line.text), false);
        m_reply = m_replyLines;
        wake();
        return;
    }
    if (!line.insideLiteral && !m_continuationSeen && line.text.startsWith(QLatin1Char('+'))) {
        m_continuationSeen = true;
        wake();
        return;
    }
    m_replyMemory += lineMemory(line.text.size());
    m_untagged.append(std::move(line.text));
    wake();
}

void ImapSession::failStream(const QString &text)
{
    m_readingStopped = true;
    if (!m_streamError)
        m_streamError.emplace(ImapFailureKind::stream, text);
    // Drop the connection now, not when the conversation gets round to it:
    // no more of the reply is read, and the server's sending stops.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
    wake();
}

void ImapSession::onSocketError()
{
    if (!m_socket)
        return;
    if (!m_encrypted) {
        m_openFailed = true;
        wake();
        return;
    }
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError) {
        onStreamEnded();
        return;
    }
    if (m_readingStopped)
        return;
    m_readingStopped = true;
    m_streamError.emplace(ImapFailureKind::stream, m_socket->errorString());
    wake();
}

// Once the server has closed the connection no reply can come: what is
// buffered is read, and a command still waiting fails at once.
void ImapSession::onStreamEnded()
{
    if (m_streamEnded || !m_socket)
        return;
    readAvailable();
    m_streamEnded = true;
    wake();
}

QCoro::Task<bool> ImapSession::waitUntil(std::function<bool()> done, std::chrono::milliseconds limit)
{
    m_limitExpired = false;
    m_limitTimer.start(limit);
    while (!done() && !m_limitExpired)
        co_await WakeAwaiter{this};
    m_limitTimer.stop();
    co_return done();
}

void ImapSession::wake()
{
    if (!m_waiter || m_wakePosted)
        return;
    m_wakePosted = true;
    // Resume from the event loop, never from inside a socket or timer signal:
    // the woken conversation may tear the socket down.
    QMetaObject::invokeMethod(this, [this] { resumeWaiter(); }, Qt::QueuedConnection);
}

void ImapSession::resumeWaiter()
{
    m_wakePosted = false;
    if (std::coroutine_handle<> waiter = std::exchange(m_waiter, {}))
        waiter.resume();
}
