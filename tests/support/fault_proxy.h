#pragma once

// A TCP proxy on a loopback port that forwards every connection to one
// upstream server and can break it on the way: cut it (reset or orderly
// close) after a number of octets in one direction, stall one direction
// after a number of octets (the connection stays open, nothing more comes
// through), or hold back every piece for a while. It works below TLS, so the
// client still talks to the real server and checks its certificate.
// A planner chooses the fault of each new connection; the counts say which
// faults really happened (a cut planned after more octets than the
// conversation has never happens).

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <array>
#include <chrono>
#include <functional>
#include <list>
#include <memory>

class QTcpSocket;

struct ConnectionFault {
    enum class Kind { none, cut, stall, delay };
    enum class Direction { toClient, toServer };

    Kind kind = Kind::none;
    Direction direction = Direction::toClient;
    qint64 afterOctets = 0;              // cut and stall: octets let through first
    bool reset = true;                   // cut: abort (RST) rather than close (FIN)
    std::chrono::milliseconds delay{0};  // delay: how long each piece is held

    static ConnectionFault none() { return {}; }
    static ConnectionFault cut(Direction direction, qint64 afterOctets, bool reset)
    {
        return {Kind::cut, direction, afterOctets, reset, {}};
    }
    static ConnectionFault stall(Direction direction, qint64 afterOctets)
    {
        return {Kind::stall, direction, afterOctets, true, {}};
    }
    static ConnectionFault delayed(std::chrono::milliseconds delay)
    {
        return {Kind::delay, Direction::toClient, 0, true, delay};
    }
};

class FaultProxy : public QObject {
    Q_OBJECT
public:
    struct Counts {
        int connections = 0;
        int cuts = 0;
        int stalls = 0;
        int delayed = 0;  // connections whose pieces were held back at least once
        qint64 octetsToClient = 0;
        qint64 octetsToServer = 0;

        int faults() const { return cuts + stalls + delayed; }
    };

    FaultProxy(QString upstreamHost, quint16 upstreamPort, QObject *parent = nullptr);
    ~FaultProxy() override;

    quint16 port() const { return m_server.serverPort(); }

    // Called once for every accepted connection. Default: no fault.
    void setPlanner(std::function<ConnectionFault()> planner) { m_planner = std::move(planner); }

    const Counts &counts() const { return m_counts; }

    // Ends every connection still open (an abort on both sides).
    void closeAll();

private:
    struct Link;
    static constexpr int toClient = 0;
    static constexpr int toServer = 1;

    void accept();
    void read(const std::shared_ptr<Link> &link, int direction);
    void forward(const std::shared_ptr<Link> &link, int direction, QByteArray octets);
    void write(const std::shared_ptr<Link> &link, int direction, const QByteArray &octets);
    void drainDelayed(const std::shared_ptr<Link> &link, int direction);
    void sourceClosed(const std::shared_ptr<Link> &link, int direction);
    void end(const std::shared_ptr<Link> &link, bool reset);

    QTcpServer m_server;
    QString m_upstreamHost;
    quint16 m_upstreamPort;
    std::function<ConnectionFault()> m_planner;
    std::list<std::shared_ptr<Link>> m_links;
    Counts m_counts;
};
