/*
 * Runs the discovery steps and turns the first usable result into a DiscoveredServers. discover()
 * tries the table first, then starts srvStep, autoconfigStep and mxStep together and awaits them
 * in that order, with fallbackServers when all three give none. Settings from SRV records or a
 * file pass through discoveredFrom, which decides whether the user must confirm them, while
 * settings from the table pass through serversFromProvider.
 */
#include "discovery/server_discovery.h"

#include "discovery/autoconfig_file.h"
#include "discovery/host_names.h"

#include <QUrl>

#include <algorithm>

namespace {

using Found = std::optional<DiscoveredServers>;

// The host "IMAP.Example.com." becomes "imap.example.com", and "." becomes empty, which
// isPlainHostName refuses.
QString withoutTrailingDot(QString host)
{
    while (host.endsWith(QLatin1Char('.'))) host.chop(1);
    return host.toLower();
}

// A server from DNS or a file: trusted without a question only inside the
// address's domain or when it is one of the table's own servers.
bool needsConfirmation(const TavriAccountSettings &settings, const QString &domain, const ProviderTable &table)
{
    const auto trusted = [&](const QString &host) { return isWithinDomain(host, domain) || table.isKnownServer(host); };
    // One outside host is enough: for example.com, imap.example.com with smtp.example.net needs a
    // confirmation unless the table lists smtp.example.net.
    return !trusted(settings.incomingHost) || !trusted(settings.smtpHost);
}

DiscoveredServers discoveredFrom(TavriAccountSettings settings, const QString &domain, DiscoverySource source,
                                 const ProviderTable &table)
{
    DiscoveredServers found;
    found.domain = domain;
    found.source = source;
    // Must come before the settings are moved from below.
    found.needsConfirmation = needsConfirmation(settings, domain, table);
    found.settings = std::move(settings);
    return found;
}

// Parameters are taken by value so that they live in the coroutine's frame: discover() may return
// while this step still waits.
QCoro::Task<Found> srvStep(std::shared_ptr<DnsResolver> resolver, std::shared_ptr<const ProviderTable> table,
                           QString domain, std::chrono::milliseconds limit)
{
    // The three questions go out together; the limit holds for all of them.
    auto imaps = resolver->lookupSrv(QStringLiteral("_imaps._tcp.") + domain, limit);
    auto submissions = resolver->lookupSrv(QStringLiteral("_submissions._tcp.") + domain, limit);
    auto submission = resolver->lookupSrv(QStringLiteral("_submission._tcp.") + domain, limit);
    // All three are already running, so awaiting them in turn lasts about as long as the slowest,
    // not the sum.
    const std::optional<QList<SrvTarget>> imapAnswer = co_await imaps;
    const std::optional<QList<SrvTarget>> implicitAnswer = co_await submissions;
    const std::optional<QList<SrvTarget>> startTlsAnswer = co_await submission;
    const std::optional<SrvTarget> imap = imapAnswer ? pickSrvTarget(*imapAnswer) : std::nullopt;
    if (!imap) co_return std::nullopt;
    std::optional<SrvTarget> smtp = implicitAnswer ? pickSrvTarget(*implicitAnswer) : std::nullopt;
    // Read before the STARTTLS answer can fill smtp: if only _submission gives a target this stays
    // false, and if both do, implicit TLS wins.
    const bool smtpUseSsl = smtp.has_value();
    if (!smtp && startTlsAnswer) smtp = pickSrvTarget(*startTlsAnswer);
    if (!smtp) co_return std::nullopt;
    TavriAccountSettings settings;
    settings.incomingHost = withoutTrailingDot(imap->host);
    settings.incomingPort = imap->port;
    settings.smtpHost = withoutTrailingDot(smtp->host);
    settings.smtpPort = smtp->port;
    settings.smtpUseSsl = smtpUseSsl;
    co_return discoveredFrom(std::move(settings), domain, DiscoverySource::srvRecords, *table);
}

QCoro::Task<Found> autoconfigStep(std::shared_ptr<HttpsFetcher> fetcher, std::shared_ptr<const ProviderTable> table,
                                  QString domain, std::chrono::milliseconds limit)
{
    // The address itself is not sent: the file is asked for by domain only.
    const QUrl own(QStringLiteral("https://autoconfig.") + domain + QStringLiteral("/mail/config-v1.1.xml"));
    const QUrl wellKnown(QStringLiteral("https://") + domain +
                         QStringLiteral("/.well-known/autoconfig/mail/config-v1.1.xml"));
    auto first = fetcher->fetch(own, autoconfigMaxBytes, limit);
    auto second = fetcher->fetch(wellKnown, autoconfigMaxBytes, limit);
    // The order here is the preference, not the order of arrival: the second body is looked at
    // only when the first is missing or readAutoconfigFile gives none for it.
    for (auto *fetch : {&first, &second}) {
        const std::optional<QByteArray> body = co_await *fetch;
        if (!body) continue;
        if (std::optional<TavriAccountSettings> settings = readAutoconfigFile(*body, domain))
            co_return discoveredFrom(std::move(*settings), domain, DiscoverySource::autoconfigFile, *table);
    }
    co_return std::nullopt;
}

QCoro::Task<Found> mxStep(std::shared_ptr<DnsResolver> resolver, std::shared_ptr<const ProviderTable> table,
                          QString domain, std::chrono::milliseconds limit)
{
    auto lookup = resolver->lookupMx(domain, limit);
    std::optional<QList<MailExchanger>> exchangers = co_await lookup;
    if (!exchangers) co_return std::nullopt;
    // The lowest preference value comes first; the stable sort keeps exchangers with equal values
    // in the order of the answer.
    std::stable_sort(exchangers->begin(), exchangers->end(),
                     [](const MailExchanger &a, const MailExchanger &b) { return a.preference < b.preference; });
    // Exchangers the table does not know are passed over, so one with a higher value can still
    // name the provider.
    for (const MailExchanger &exchanger : *exchangers) {
        if (std::optional<KnownProvider> provider = table->forMailExchanger(exchanger.host))
            co_return serversFromProvider(*provider, domain, DiscoverySource::mailExchanger);
    }
    co_return std::nullopt;
}

DiscoveredServers fallbackServers(const QString &domain)
{
    DiscoveredServers found;
    found.domain = domain;
    found.source = DiscoverySource::domainFallback;
    found.settings.incomingHost = QStringLiteral("mail.") + domain;
    // Ports and SMTP security keep the defaults of TavriAccountSettings; no network request checks
    // this guess here.
    found.settings.smtpHost = found.settings.incomingHost;
    return found;
}

} // namespace

std::optional<SrvTarget> pickSrvTarget(const QList<SrvTarget> &targets)
{
    std::optional<SrvTarget> best;
    for (const SrvTarget &target : targets) {
        // Cleaned for the check only: best keeps the host as received, and srvStep strips the dot
        // again.
        const QString host = withoutTrailingDot(target.host);
        if (target.port < 1 || target.port > 65535 || !isPlainHostName(host)) continue;
        // With priority/weight 10/5, 10/20 and 20/100 the second target wins; on a full tie the
        // earlier one stays.
        if (!best || target.priority < best->priority ||
            (target.priority == best->priority && target.weight > best->weight))
            best = target;
    }
    return best;
}

// needsConfirmation keeps its default of false, because the hosts come from the provider's own
// entry.
DiscoveredServers serversFromProvider(const KnownProvider &provider, const QString &domain, DiscoverySource source)
{
    DiscoveredServers found;
    found.domain = domain;
    found.settings = provider.settings;
    found.source = source;
    found.providerName = provider.name;
    found.loginNote = provider.loginNote;
    return found;
}

// The table is moved into a shared const object, so running steps can hold on to it without
// copying the list.
ServerDiscovery::ServerDiscovery(std::shared_ptr<DnsResolver> resolver, std::shared_ptr<HttpsFetcher> fetcher,
                                 ProviderTable table, DiscoveryTimeLimits limits)
    : m_resolver(std::move(resolver)), m_fetcher(std::move(fetcher)),
      m_table(std::make_shared<const ProviderTable>(std::move(table))), m_limits(limits)
{
}

QCoro::Task<std::optional<DiscoveredServers>> ServerDiscovery::discover(QString email)
{
    const std::optional<QString> domain = addressDomain(email);
    if (!domain) co_return std::nullopt;
    // A domain in the table is answered here, before any DNS or HTTPS request is made.
    if (std::optional<KnownProvider> provider = m_table->forDomain(*domain))
        co_return serversFromProvider(*provider, *domain, DiscoverySource::providerTable);

    // Copies: the finder may be gone before the steps end.
    const std::shared_ptr<DnsResolver> resolver = m_resolver;
    const std::shared_ptr<HttpsFetcher> fetcher = m_fetcher;
    const std::shared_ptr<const ProviderTable> table = m_table;
    const DiscoveryTimeLimits limits = m_limits;
    auto srv = srvStep(resolver, table, *domain, limits.srvLookup);
    auto file = autoconfigStep(fetcher, table, *domain, limits.autoconfigFetch);
    auto mx = mxStep(resolver, table, *domain, limits.mxLookup);
    // An MX match that arrives first still waits until SRV and autoconfig have given none.
    for (auto *step : {&srv, &file, &mx}) {
        Found found = co_await *step;
        if (found) co_return found;
    }
    co_return fallbackServers(*domain);
}
