#pragma once

// A TLS IMAP server on a loopback port that plays a fixed script: a greeting,
// then one scripted reply for each command line it receives, in order. Steps
// can write bytes (split writes are just several steps), pause, or close the
// connection. A command with no scripted reply left gets no answer at all.
// Everything the client wrote is recorded for the test to inspect.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>

#include <chrono>
#include <deque>
#include <functional>

struct ServerStep {
    enum class Kind { send, pause, close, corruptStream, flood };
    Kind kind = Kind::send;
    QByteArray bytes;
    std::chrono::milliseconds delay{0};

    static ServerStep send(QByteArray bytes) { return {Kind::send, std::move(bytes), {}}; }
    static ServerStep pause(std::chrono::milliseconds delay) { return {Kind::pause, {}, delay}; }
    static ServerStep close() { return {Kind::close, {}, {}}; }
    // Writes bytes straight into the TCP stream, outside TLS, so the client's
    // next read fails with a TLS record error.
    static ServerStep corruptStream() { return {Kind::corruptStream, {}, {}}; }
    // Sends the bytes again and again, as fast as the client takes them,
    // until the connection ends. Steps after it never run.
    static ServerStep flood(QByteArray bytes) { return {Kind::flood, std::move(bytes), {}}; }
};
using ServerSteps = QList<ServerStep>;

class ScriptedImapServer : public QObject {
    Q_OBJECT
public:
    enum class Certificate { trusted, untrusted };

    // Listens on 127.0.0.1 at a free port, presenting the shared test
    // server certificate (signed by the test CA) or the untrusted one.
    explicit ScriptedImapServer(Certificate certificate = Certificate::trusted, QObject *parent = nullptr);
    ~ScriptedImapServer() override;

    quint16 port() const;

    // Played as soon as a client's TLS handshake completes. Default: a plain
    // "* OK" greeting.
    void setGreeting(ServerSteps steps);
    // Queues the reply to the next command line that has none yet.
    void addReply(ServerSteps steps);
    // Decides the reply to each command line instead of the queue; the
    // line comes without its CR LF.
    void setResponder(std::function<ServerSteps(const QByteArray &line)> responder);

    // Command lines received, without their line ends, over all connections.
    QList<QByteArray> receivedLines() const { return m_receivedLines; }
    QByteArray receivedBytes() const { return m_receivedBytes; }
    int handshakesCompleted() const { return m_handshakes; }
    // True once the current connection has ended, from either side.
    bool connectionClosed() const { return m_connectionClosed; }
    // Octets handed to the connection by flood steps so far.
    qint64 floodedBytes() const { return m_floodedBytes; }

private:
    void acceptPending();
    void readClient();
    void play(ServerSteps steps);
    void runNextStep();
    void keepFlooding();

    QSslServer m_server;
    QPointer<QSslSocket> m_client;
    ServerSteps m_greeting;
    std::deque<ServerSteps> m_replies;
    std::function<ServerSteps(const QByteArray &)> m_responder;
    std::deque<ServerStep> m_pendingSteps;
    bool m_stepRunning = false;
    QByteArray m_partialLine;
    QList<QByteArray> m_receivedLines;
    QByteArray m_receivedBytes;
    int m_handshakes = 0;
    bool m_connectionClosed = false;
    QByteArray m_floodBytes;
    qint64 m_floodedBytes = 0;
};
