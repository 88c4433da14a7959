#pragma once

// The DNS questions server discovery asks: SRV and MX records. Each call
// ends within its time limit; an answer that did not come in time, or any
// failure, is none. QtDnsResolver is the real one; tests use fakes.

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

struct SrvTarget {
    QString host;  // as received, may end with "."
    int port = 0;
    int priority = 0;
    int weight = 0;
};

struct MailExchanger {
    QString host;
    int preference = 0;
};

class DnsResolver {
public:
    virtual ~DnsResolver() = default;
    virtual QCoro::Task<std::optional<QList<SrvTarget>>> lookupSrv(QString name, std::chrono::milliseconds limit) = 0;
    virtual QCoro::Task<std::optional<QList<MailExchanger>>> lookupMx(QString name,
                                                                      std::chrono::milliseconds limit) = 0;
};
