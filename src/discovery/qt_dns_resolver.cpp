#include "discovery/qt_dns_resolver.h"

#include <QDnsLookup>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <memory>

namespace {

// Runs one lookup until it finishes or `limit` passes. A lookup that is
// late is aborted and left to end on its own; its answer is ignored.
QCoro::Task<std::shared_ptr<QDnsLookup>> runLookup(QDnsLookup::Type type, QString name, QHostAddress nameserver,
                                                   std::chrono::milliseconds limit)
{
    std::shared_ptr<QDnsLookup> lookup(new QDnsLookup(type, name), [](QDnsLookup *l) { l->deleteLater(); });
    if (!nameserver.isNull()) lookup->setNameserver(nameserver);
    lookup->lookup();
    auto finished = qCoro(lookup.get(), &QDnsLookup::finished, limit);
    const auto done = co_await finished;
    if (!done) {
        lookup->abort();
        co_return std::shared_ptr<QDnsLookup>();
    }
    if (lookup->error() != QDnsLookup::NoError) co_return std::shared_ptr<QDnsLookup>();
    co_return lookup;
}

} // namespace

QCoro::Task<std::optional<QList<SrvTarget>>> QtDnsResolver::lookupSrv(QString name, std::chrono::milliseconds limit)
{
    auto running = runLookup(QDnsLookup::SRV, name, m_nameserver, limit);
    const std::shared_ptr<QDnsLookup> lookup = co_await running;
    if (!lookup) co_return std::nullopt;
    QList<SrvTarget> targets;
    for (const QDnsServiceRecord &record : lookup->serviceRecords())
        targets.append({record.target(), int(record.port()), int(record.priority()), int(record.weight())});
    co_return targets;
}

QCoro::Task<std::optional<QList<MailExchanger>>> QtDnsResolver::lookupMx(QString name,
                                                                         std::chrono::milliseconds limit)
{
    auto running = runLookup(QDnsLookup::MX, name, m_nameserver, limit);
    const std::shared_ptr<QDnsLookup> lookup = co_await running;
    if (!lookup) co_return std::nullopt;
    QList<MailExchanger> exchangers;
    for (const QDnsMailExchangeRecord &record : lookup->mailExchangeRecords())
        exchangers.append({record.exchange(), int(record.preference())});
    co_return exchangers;
}
