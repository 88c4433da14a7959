#pragma once

// Finds the IMAP and SMTP servers of an address, in this order of trust:
// the table of known providers, the domain's SRV records (_imaps._tcp, then
// _submissions._tcp or _submission._tcp; never plain _imap._tcp), the
// configuration file the domain publishes over HTTPS, the domain's mail
// exchangers when they belong to a provider of the table, and at last
// "mail." followed by the domain. The network steps run side by side, each
// within its own time limit, and the first of them in that order that gives
// usable servers wins; so a silent name server or web server costs at most
// the longest limit. Discovery never sends the password anywhere.

#include "discovery/discovered_servers.h"
#include "discovery/dns_resolver.h"
#include "discovery/https_fetcher.h"
#include "discovery/provider_table.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

struct DiscoveryTimeLimits {
    std::chrono::milliseconds srvLookup{2500};
    std::chrono::milliseconds autoconfigFetch{3000};
    std::chrono::milliseconds mxLookup{2500};
};

// The largest configuration file read; a larger one is refused.
inline constexpr qint64 autoconfigMaxBytes = 64 * 1024;

class ServerFinder {
public:
    virtual ~ServerFinder() = default;
    // None when the address has no usable domain.
    virtual QCoro::Task<std::optional<DiscoveredServers>> discover(QString email) = 0;
};

class ServerDiscovery : public ServerFinder {
public:
    ServerDiscovery(std::shared_ptr<DnsResolver> resolver, std::shared_ptr<HttpsFetcher> fetcher,
                    ProviderTable table = ProviderTable::builtIn(), DiscoveryTimeLimits limits = {});

    // Each call copies what it needs: the finder may go away while it runs.
    QCoro::Task<std::optional<DiscoveredServers>> discover(QString email) override;

private:
    std::shared_ptr<DnsResolver> m_resolver;
    std::shared_ptr<HttpsFetcher> m_fetcher;
    std::shared_ptr<const ProviderTable> m_table;
    DiscoveryTimeLimits m_limits;
};

// The SRV target to use from an answer: the lowest priority, then the
// highest weight, among targets with a plain host name and a port from 1 to
// 65535 ("." means the service is not offered); none when there is none.
std::optional<SrvTarget> pickSrvTarget(const QList<SrvTarget> &targets);

// The settings a provider of the table gives an address of `domain`.
DiscoveredServers serversFromProvider(const KnownProvider &provider, const QString &domain, DiscoverySource source);
