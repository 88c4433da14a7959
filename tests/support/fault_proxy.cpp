/*
 * Relays octets between an accepted client socket and an upstream socket opened for it, injecting
 * the planned fault on the way. accept() pairs the two sockets in a Link and wires their signals;
 * arriving data goes through read() to forward(), which writes it, swallows it, queues it for
 * drainDelayed() or cuts the connection. Per-direction state sits in the Link, and every way out
 * passes through end(), which takes the Link off m_links. Everything runs from Qt signals and
 * timers, so the owning thread needs a running event loop.
 */
#include "support/fault_proxy.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <deque>

// One proxied connection. m_links holds the lasting reference; signal handlers and timers keep
// weak ones. The arrays are indexed by direction, toClient (0) or toServer (1).
struct FaultProxy::Link {
    QTcpSocket *client = nullptr;
    QTcpSocket *server = nullptr;
    ConnectionFault fault;
    bool upstreamConnected = false;
    bool ended = false;
    bool countedDelay = false;
    std::array<qint64, 2> forwarded{};
    std::array<bool, 2> stalled{};
    std::array<bool, 2> sourceEnded{};
    std::array<bool, 2> drainScheduled{};
    std::array<std::deque<QByteArray>, 2> held;

    // A direction is named after its receiver, so octets going toClient are read from the server
    // socket.
    QTcpSocket *source(int direction) const { return direction == toClient ? server : client; }
    QTcpSocket *destination(int direction) const { return direction == toClient ? client : server; }
};

FaultProxy::FaultProxy(QString upstreamHost, quint16 upstreamPort, QObject *parent)
    : QObject(parent), m_upstreamHost(std::move(upstreamHost)), m_upstreamPort(upstreamPort)
{
    connect(&m_server, &QTcpServer::newConnection, this, &FaultProxy::accept);
    // Port 0 lets the system choose a free port, which port() then reports.
    if (!m_server.listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "fault proxy: cannot listen\n");
        std::abort();
    }
}

FaultProxy::~FaultProxy()
{
    closeAll();
}

void FaultProxy::closeAll()
{
    // end() removes the link from the list, so taking the front each time avoids iterating over a
    // changing list.
    while (!m_links.empty())
        end(m_links.front(), true);
}

void FaultProxy::accept()
{
    // One newConnection signal can stand for several waiting clients.
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        auto link = std::make_shared<Link>();
        link->client = client;
        link->server = new QTcpSocket(this);
        link->fault = m_planner ? m_planner() : ConnectionFault::none();
        m_links.push_back(link);
        ++m_counts.connections;

        // Handlers hold the link weakly and do nothing once it has ended, so a late signal cannot
        // touch a finished connection.
        const std::weak_ptr<Link> weak = link;
        auto with = [weak](auto action) {
            return [weak, action] {
                if (const std::shared_ptr<Link> alive = weak.lock(); alive && !alive->ended)
                    action(alive);
            };
        };
        connect(link->server, &QTcpSocket::connected, this, with([this](const std::shared_ptr<Link> &l) {
                    l->upstreamConnected = true;
                    read(l, toServer);  // what the client sent while the upstream connection opened
                }));
        connect(link->server, &QTcpSocket::readyRead, this,
                with([this](const std::shared_ptr<Link> &l) { read(l, toClient); }));
        connect(client, &QTcpSocket::readyRead, this,
                with([this](const std::shared_ptr<Link> &l) { read(l, toServer); }));
        connect(link->server, &QTcpSocket::disconnected, this,
                with([this](const std::shared_ptr<Link> &l) { sourceClosed(l, toClient); }));
        connect(client, &QTcpSocket::disconnected, this,
                with([this](const std::shared_ptr<Link> &l) { sourceClosed(l, toServer); }));
        // A failed upstream connection aborts the client too. Once connected, closing is left to
        // the disconnected handlers.
        connect(link->server, &QTcpSocket::errorOccurred, this, with([this](const std::shared_ptr<Link> &l) {
                    if (!l->upstreamConnected)
                        end(l, true);
                }));
        link->server->connectToHost(m_upstreamHost, m_upstreamPort);
    }
}

void FaultProxy::read(const std::shared_ptr<Link> &link, int direction)
{
    // Early client data stays in the socket's buffer until the connected handler reads again.
    if (direction == toServer && !link->upstreamConnected)
        return;
    QTcpSocket *source = link->source(direction);
    // forward() may end the link in mid-loop, hence the check before each piece.
    while (!link->ended && source->bytesAvailable() > 0)
        forward(link, direction, source->read(64 * 1024));
}

void FaultProxy::forward(const std::shared_ptr<Link> &link, int direction, QByteArray octets)
{
    if (link->ended || link->stalled[direction])
        return;  // a stalled direction swallows everything
    const ConnectionFault &fault = link->fault;
    const bool breaksHere = (fault.kind == ConnectionFault::Kind::cut || fault.kind == ConnectionFault::Kind::stall)
                            && (fault.direction == ConnectionFault::Direction::toClient) == (direction == toClient);
    if (breaksHere) {
        // With afterOctets 100 and 80 already forwarded, room is 20: a piece of 50 sends 20 and
        // then breaks. A piece of exactly 20 passes whole, and the fault waits for the next octet.
        const qint64 room = std::max<qint64>(0, fault.afterOctets - link->forwarded[direction]);
        if (octets.size() > room) {
            if (room > 0)
                write(link, direction, octets.left(room));
            if (fault.kind == ConnectionFault::Kind::cut) {
                ++m_counts.cuts;
                end(link, fault.reset);
            } else {
                ++m_counts.stalls;
                link->stalled[direction] = true;
            }
            return;
        }
    }
    if (fault.kind == ConnectionFault::Kind::delay) {
        if (!link->countedDelay) {
            link->countedDelay = true;
            ++m_counts.delayed;
        }
        // One timer per direction releases one piece per delay, which keeps the order. Three
        // pieces arriving together with a 100 ms delay leave after about 100, 200 and 300 ms.
        link->held[direction].push_back(std::move(octets));
        if (!link->drainScheduled[direction]) {
            link->drainScheduled[direction] = true;
            const std::weak_ptr<Link> weak = link;
            QTimer::singleShot(fault.delay, this, [this, weak, direction] {
                if (const std::shared_ptr<Link> alive = weak.lock(); alive && !alive->ended)
                    drainDelayed(alive, direction);
            });
        }
        return;
    }
    write(link, direction, octets);
}

void FaultProxy::drainDelayed(const std::shared_ptr<Link> &link, int direction)
{
    link->drainScheduled[direction] = false;
    if (!link->held[direction].empty()) {
        write(link, direction, link->held[direction].front());
        link->held[direction].pop_front();
    }
    if (!link->held[direction].empty()) {
        link->drainScheduled[direction] = true;
        const std::weak_ptr<Link> weak = link;
        QTimer::singleShot(link->fault.delay, this, [this, weak, direction] {
            if (const std::shared_ptr<Link> alive = weak.lock(); alive && !alive->ended)
                drainDelayed(alive, direction);
        });
    } else if (link->sourceEnded[direction]) {
        // The source closed while pieces were queued; the last one is out, so the close can
        // follow.
        end(link, false);
    }
}

void FaultProxy::write(const std::shared_ptr<Link> &link, int direction, const QByteArray &octets)
{
    link->destination(direction)->write(octets);
    link->forwarded[direction] += octets.size();
    (direction == toClient ? m_counts.octetsToClient : m_counts.octetsToServer) += octets.size();
}

void FaultProxy::sourceClosed(const std::shared_ptr<Link> &link, int direction)
{
    // Picks up octets that arrived just before the close; this read may itself trigger the cut.
    read(link, direction);
    if (link->ended)
        return;
    link->sourceEnded[direction] = true;
    if (link->held[direction].empty())
        end(link, false);  // pieces still held back go out first
}

void FaultProxy::end(const std::shared_ptr<Link> &given, bool reset)
{
    const std::shared_ptr<Link> link = given;  // `given` may be the list's own element
    if (link->ended)
        return;
    // Set before the sockets are touched, so repeated calls and pending timers find the link
    // finished.
    link->ended = true;
    m_links.remove(link);
    for (QTcpSocket *socket : {link->client, link->server}) {
        // Without this, closing a socket would call back into sourceClosed().
        socket->disconnect(this);
        // flush() first offers the octets let through before a cut to the system. An unconnected
        // socket would emit no disconnected signal, so it is deleted directly.
        if (reset || socket->state() == QAbstractSocket::UnconnectedState) {
            socket->flush();
            socket->abort();
            socket->deleteLater();
        } else {
            // An orderly close sends what is still buffered first.
            connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            socket->disconnectFromHost();
        }
    }
}
