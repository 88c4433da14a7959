#include "imap/imap_session.h"

#include <QMetaObject>
#include <QSslConfiguration>
#include <QSslSocket>

#include <limits>
#include <utility>

namespace {

// The octet count of a literal announced as "{N}" at the end of the text, or 0.
qint64 announcedLiteralSize(QByteArrayView text)
{
    if (!text.endsWith('}'))
        return 0;
    const qsizetype open = text.lastIndexOf('{');
    if (open < 0 || open + 2 > text.size() - 1)
        return 0;
    const QByteArrayView digits = text.sliced(open + 1, text.size() - open - 2);
    qint64 size = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9')
            return 0;
        // An absurd count keeps everything after it inside the literal; the
        // command then ends by its time limit.
        if (size > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::numeric_limits<qint64>::max();
        size = size * 10 + (digit - '0');
    }
    return size;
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
    socket->connectToHostEncrypted(host, port);

    co_await waitUntil([this] { return m_encrypted || m_openFailed; }, m_options.limits.connect);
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
    const bool greeted = co_await waitUntil([this] { return m_greeted; }, m_options.limits.greeting);
    if (!greeted)
        throw ImapSessionError(ImapFailureKind::timeout, QStringLiteral("no greeting from the server"));
}

QCoro::Task<QStringList> ImapSession::sendCommand(QString tag, QString command)
{
    if (m_streamError)
        throw *m_streamError;
    if (!m_socket)
        throw ImapSessionError(ImapFailureKind::stream, QStringLiteral("connection is not open"));

    // Whatever already sits in the socket arrived before this command and
    // belongs to no reply.
    readAvailable();

    m_currentTag = tag;
    m_replyLines.clear();
    m_reply.reset();
    m_replyPending = true;

    if (m_commandObserver)
        m_commandObserver(tag, command);
    // A socket the server already closed takes no data; the command then runs
    // into its time limit like one the server ignores.
    if (m_socket->state() == QAbstractSocket::ConnectedState) {
        m_socket->write((tag + QLatin1Char(' ') + command + QLatin1String("\r\n")).toUtf8());
        m_socket->flush();
    }

    const auto limit = command.contains(QLatin1String("BODY.PEEK[]")) ? m_options.limits.bodyFetch
                                                                       : m_options.limits.command;
    co_await waitUntil([this] { return m_reply.has_value() || m_streamError.has_value(); }, limit);

    std::optional<QStringList> reply = std::exchange(m_reply, std::nullopt);
    m_replyPending = false;
    m_currentTag.clear();
    m_replyLines.clear();
    if (reply)
        co_return *reply;
    if (m_streamError)
        throw *m_streamError;
    throw ImapSessionError(ImapFailureKind::timeout,
                           QStringLiteral("no tagged reply to %1 within %2 ms").arg(tag).arg(limit.count()));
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
    if (!m_socket || m_readingStopped)
        return;
    const QByteArray octets = m_socket->readAll();
    for (const char octet : octets)
        consumeOctet(octet);
}

// Lines end at LF, CR LF or a lone CR. A CR ends its line at once; an LF right
// after it (possibly in the next read) is the rest of the same line end.
// A line ending in "{N}" announces a literal: the next N octets are message
// data. They are still cut into lines and collected, but never complete a
// reply, so a body line such as "h1 OK" cannot end the command early.
void ImapSession::consumeOctet(char octet)
{
    if (m_skipLineFeed) {
        m_skipLineFeed = false;
        if (octet == '\n') {
            if (m_lineFeedInLiteral && m_literalRemaining > 0)
                --m_literalRemaining;
            startAnnouncedLiteral();
            return;
        }
        startAnnouncedLiteral();
    }

    const bool inLiteral = m_literalRemaining > 0;
    if (inLiteral)
        --m_literalRemaining;
    if (!m_lineOpen) {
        m_lineOpen = true;
        m_lineStartsInLiteral = inLiteral;
        m_literalTailFrom = inLiteral ? -1 : 0;
    }

    if (octet == '\n' || octet == '\r') {
        finishLine(inLiteral);
        if (octet == '\r') {
            m_skipLineFeed = true;
            m_lineFeedInLiteral = m_literalRemaining > 0;
        } else {
            startAnnouncedLiteral();
        }
        return;
    }

    m_line.append(octet);
    if (inLiteral && m_literalRemaining == 0)
        m_literalTailFrom = m_line.size();
}

void ImapSession::finishLine(bool terminatorInLiteral)
{
    if (!terminatorInLiteral && m_literalTailFrom >= 0)
        m_announcedLiteral = announcedLiteralSize(QByteArrayView(m_line).sliced(m_literalTailFrom));
    const QString line = QString::fromLatin1(m_line);
    const bool insideLiteral = m_lineStartsInLiteral;
    m_line.clear();
    m_lineOpen = false;
    handleLine(line, insideLiteral);
}

void ImapSession::startAnnouncedLiteral()
{
    if (m_announcedLiteral > 0)
        m_literalRemaining = m_announcedLiteral;
    m_announcedLiteral = 0;
}

void ImapSession::handleLine(const QString &line, bool insideLiteral)
{
    if (!insideLiteral && !m_greeted && line.startsWith(QLatin1String("* OK"))) {
        m_greeted = true;
        wake();
    }
    if (!m_replyPending)
        return;
    m_replyLines.append(line);
    if (m_currentTag.isEmpty() || insideLiteral || m_reply)
        return;
    const QString expected = m_currentTag.toUpper() + QLatin1Char(' ');
    if (line.left(expected.size()).toUpper() == expected) {
        m_reply = m_replyLines;
        wake();
    }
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
    // The end of the stream is not watched: a reply cut short by a close runs
    // into its time limit.
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError || m_readingStopped)
        return;
    m_readingStopped = true;
    m_streamError.emplace(ImapFailureKind::stream, m_socket->errorString());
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
