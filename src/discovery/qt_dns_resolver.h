#pragma once

// DnsResolver over QDnsLookup: the system's name servers, or one given
// name server (on port 53, the only one Qt 6.4's lookups can ask).

#include "discovery/dns_resolver.h"

#include <QHostAddress>

class QtDnsResolver : public DnsResolver {
public:
    explicit QtDnsResolver(QHostAddress nameserver = QHostAddress()) : m_nameserver(std::move(nameserver)) {}

    QCoro::Task<std::optional<QList<SrvTarget>>> lookupSrv(QString name, std::chrono::milliseconds limit) override;
    QCoro::Task<std::optional<QList<MailExchanger>>> lookupMx(QString name, std::chrono::milliseconds limit) override;

private:
    QHostAddress m_nameserver;
};
