#include "discovery/qt_dns_resolver.h"

#include <QCoreApplication>
#include <QDnsLookup>
#include <QPointer>

#include <QCoro/QCoroSignal>

namespace {

// Qt answers a lookup from a pool thread that waits for the lookup object to
// take the answer, and the pool is waited for when the application ends. A
// lookup object still alive then would never take it: so a late lookup is
// deleted at once (its answer then goes nowhere), and any lookup still
// running is deleted when the application is about to quit.
QDnsLookup *startLookup(QDnsLookup::Type type, const QString &name, const QHostAddress &nameserver)
{
    auto *lookup = new QDnsLookup(type, name);
    if (!nameserver.isNull()) lookup->setNameserver(nameserver);
    if (QCoreApplication *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, lookup, [lookup] { delete lookup; });
    lookup->lookup();
    return lookup;
}

// Runs one lookup until it finishes or `limit` passes, and reads its records
// with `read`; none on a failure or when it is late.
template <typename Read>
auto runLookup(QDnsLookup::Type type, QString name, QHostAddress nameserver, std::chrono::milliseconds limit,
               Read read) -> QCoro::Task<std::optional<decltype(read(std::declval<QDnsLookup &>()))>>
{
    using Answer = std::optional<decltype(read(std::declval<QDnsLookup &>()))>;
    QDnsLookup *lookup = startLookup(type, name, nameserver);
    QPointer<QDnsLookup> alive(lookup);
    auto finished = qCoro(lookup, &QDnsLookup::finished, limit);
    const auto done = co_await finished;
    if (!alive) co_return Answer();
    if (!done) {
        delete lookup;  // resumed by the time-out, not from inside the lookup
        co_return Answer();
    }
    Answer answer;
    if (lookup->error() == QDnsLookup::NoError) answer = read(*lookup);
    lookup->deleteLater();  // resumed from its own signal
    co_return answer;
}

QList<SrvTarget> readSrv(QDnsLookup &lookup)
{
    QList<SrvTarget> targets;
    for (const QDnsServiceRecord &record : lookup.serviceRecords())
        targets.append({record.target(), int(record.port()), int(record.priority()), int(record.weight())});
    return targets;
}

QList<MailExchanger> readMx(QDnsLookup &lookup)
{
    QList<MailExchanger> exchangers;
    for (const QDnsMailExchangeRecord &record : lookup.mailExchangeRecords())
        exchangers.append({record.exchange(), int(record.preference())});
    return exchangers;
}

} // namespace

QCoro::Task<std::optional<QList<SrvTarget>>> QtDnsResolver::lookupSrv(QString name, std::chrono::milliseconds limit)
{
    auto running = runLookup(QDnsLookup::SRV, name, m_nameserver, limit, &readSrv);
    co_return co_await running;
}

QCoro::Task<std::optional<QList<MailExchanger>>> QtDnsResolver::lookupMx(QString name,
                                                                         std::chrono::milliseconds limit)
{
    auto running = runLookup(QDnsLookup::MX, name, m_nameserver, limit, &readMx);
    co_return co_await running;
}
