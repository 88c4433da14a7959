/*
 * Plays scripted steps to one TLS client at a time. A new connection replaces the old one and gets
 * the greeting; incoming bytes are cut into lines, and each line may bring a reply. Greeting and
 * replies go through play() into one queue, which runNextStep() drains until it is empty, a pause
 * hands over to a timer, or a flood takes the connection. Signals and timers drive it all, so the
 * thread's event loop must run.
 */
#include "support/scripted_imap_server.h"

#include "support/test_certificates.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

ScriptedImapServer::ScriptedImapServer(Certificate certificate, QObject *parent)
    : QObject(parent), m_greeting{ServerStep::send("* OK scripted server ready\r\n")}
{
    const TestCertificates &certificates = TestCertificates::shared();
    const bool trusted = certificate == Certificate::trusted;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    const auto chain = QSslCertificate::fromPath(trusted ? certificates.serverCertificatePath()
                                                         : certificates.untrustedCertificatePath());
    tls.setLocalCertificateChain(chain);
    tls.setPrivateKey(readPrivateKey(trusted ? certificates.serverKeyPath() : certificates.untrustedKeyPath()));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // the server does not ask for client certificates
    m_server.setSslConfiguration(tls);
    connect(&m_server, &QTcpServer::pendingConnectionAvailable, this, &ScriptedImapServer::acceptPending);
    // Port 0 lets the system pick a free port, which port() then reports. fromPath gives an empty
    // list for a missing file, so the chain is checked here.
    if (chain.isEmpty() || !m_server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "scripted IMAP server: cannot start\n");
        std::abort();
    }
}

ScriptedImapServer::~ScriptedImapServer()
{
    if (m_client)
        m_client->abort();
}

quint16 ScriptedImapServer::port() const
{
    return m_server.serverPort();
}

void ScriptedImapServer::setGreeting(ServerSteps steps)
{
    m_greeting = std::move(steps);
}

void ScriptedImapServer::addReply(ServerSteps steps)
{
    m_replies.push_back(std::move(steps));
}

void ScriptedImapServer::setResponder(std::function<ServerSteps(const QByteArray &)> responder)
{
    m_responder = std::move(responder);
}

void ScriptedImapServer::acceptPending()
{
    while (QTcpSocket *next = m_server.nextPendingConnection()) {
        auto *socket = qobject_cast<QSslSocket *>(next);
        // The old socket goes first: its disconnected handler can still set m_connectionClosed
        // while it is m_client, and the resets below then clear that for the new connection.
        if (m_client)
            m_client->abort();
        m_pendingSteps.clear();
        m_partialLine.clear();
        m_connectionClosed = false;
        m_floodBytes.clear();
        m_client = socket;
        ++m_handshakes;
        connect(socket, &QSslSocket::readyRead, this, &ScriptedImapServer::readClient);
        // A replaced socket may report its end late; the comparison keeps that from marking the
        // current connection closed.
        connect(socket, &QSslSocket::disconnected, this, [this, socket] {
            if (socket == m_client)
                m_connectionClosed = true;
        });
        play(m_greeting);
    }
}

void ScriptedImapServer::readClient()
{
    if (!m_client)
        return;
    const QByteArray bytes = m_client->readAll();
    m_receivedBytes += bytes;
    m_partialLine += bytes;
    qsizetype end;
    // Reads need not end where lines do. "a1 NOOP\r\na2 LO" gives end = 7, so 9 bytes go and "a2
    // LO" waits for the next read.
    while ((end = m_partialLine.indexOf("\r\n")) >= 0) {
        const QByteArray line = m_partialLine.left(end);
        m_partialLine.remove(0, end + 2);
        m_receivedLines.append(line);
        if (m_responder) {
            play(m_responder(line));
        } else if (!m_replies.empty()) {
            play(std::move(m_replies.front()));
            m_replies.pop_front();
        }
    }
}

void ScriptedImapServer::play(ServerSteps steps)
{
    for (ServerStep &step : steps)
        m_pendingSteps.push_back(std::move(step));
    // During a pause the new steps only queue up. Running them now would let them overtake steps
    // still waiting behind the pause.
    if (!m_stepRunning)
        runNextStep();
}

void ScriptedImapServer::keepFlooding()
{
    // Only a little is kept in flight, so the server itself holds no more
    // than that however long the flood goes on.
    constexpr qint64 inFlight = 256 * 1024;
    // Runs again whenever encrypted bytes leave. Both buffers count, plain bytes and those already
    // encrypted. The limit is tested before each write, so one chunk may pass it. Empty bytes
    // would never fill the buffers, hence the isEmpty test.
    while (m_client && m_client->state() == QAbstractSocket::ConnectedState && !m_floodBytes.isEmpty()
           && m_client->bytesToWrite() + m_client->encryptedBytesToWrite() < inFlight) {
        m_client->write(m_floodBytes);
        m_client->flush();
        m_floodedBytes += m_floodBytes.size();
    }
}

void ScriptedImapServer::runNextStep()
{
    m_stepRunning = false;
    while (!m_pendingSteps.empty() && m_client) {
        ServerStep step = std::move(m_pendingSteps.front());
        m_pendingSteps.pop_front();
        switch (step.kind) {
        case ServerStep::Kind::send:
            m_client->write(step.bytes);
            m_client->flush();
            break;
        case ServerStep::Kind::pause:
            m_stepRunning = true;
            QTimer::singleShot(step.delay, this, &ScriptedImapServer::runNextStep);
            return;
        case ServerStep::Kind::close:
            m_client->disconnectFromHost();
            // Qt sends what is still buffered before it closes, so a reply queued just ahead of
            // this step is not cut off.
            break;
        case ServerStep::Kind::flood:
            m_floodBytes = std::move(step.bytes);
            m_pendingSteps.clear();
            connect(m_client, &QSslSocket::encryptedBytesWritten, this, &ScriptedImapServer::keepFlooding);
            keepFlooding();
            return;
        case ServerStep::Kind::corruptStream: {
            static const char garbage[] = "\x17\x03\x03\x00\x10not a tls record";
            // Writing to the descriptor goes around QSslSocket, which would encrypt the bytes. The
            // array holds a zero byte, so strlen would stop after 3; sizeof less one drops just
            // the terminator.
            if (::write(int(m_client->socketDescriptor()), garbage, sizeof garbage - 1) < 0)
                std::fprintf(stderr, "scripted IMAP server: raw write failed\n");
            break;
        }
        }
    }
}
