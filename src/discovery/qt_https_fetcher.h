#pragma once

// HttpsFetcher over QNetworkAccessManager, trusting the platform's
// certificate authorities plus the extra ones the mail connections trust
// (--extra-ca). Redirects are followed only to other HTTPS addresses.

#include "discovery/https_fetcher.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSslCertificate>

struct HttpsFetchOptions {
    QList<QSslCertificate> extraTrustedCas;
    // Host name -> address and port to connect to instead of resolving it;
    // the certificate is still checked against the host name. For test
    // servers on loopback, which the system's resolver cannot name.
    QHash<QString, std::pair<QHostAddress, quint16>> addressOverrides;
};

class QtHttpsFetcher : public HttpsFetcher {
public:
    explicit QtHttpsFetcher(HttpsFetchOptions options = {}) : m_options(std::move(options)) {}

    QCoro::Task<std::optional<QByteArray>> fetch(QUrl url, qint64 maxBytes, std::chrono::milliseconds limit) override;

private:
    HttpsFetchOptions m_options;
};
