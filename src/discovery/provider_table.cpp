/*
 * Turns the JSON provider list into KnownProvider records and answers lookups on them by linear
 * search. fromJson passes each entry through providerFromJson, which checks hosts, ports and
 * security and lower-cases domains, MX suffixes and hosts. The lookups lower-case only their own
 * argument and count on that stored form. Where two providers match, the earlier one in the list
 * wins.
 */
#include "discovery/provider_table.h"

#include "discovery/host_names.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A value that is missing or not an array gives an empty list, and items that are not strings are
// dropped, since toString gives "" for them.
QStringList lowerStrings(const QJsonValue &value)
{
    QStringList out;
    for (const QJsonValue &item : value.toArray()) {
        const QString text = item.toString().trimmed().toLower();
        if (!text.isEmpty()) out.append(text);
    }
    return out;
}

std::optional<KnownProvider> providerFromJson(const QJsonObject &entry)
{
    const QJsonObject imap = entry.value(QStringLiteral("imap")).toObject();
    const QJsonObject smtp = entry.value(QStringLiteral("smtp")).toObject();
    KnownProvider provider;
    provider.name = entry.value(QStringLiteral("name")).toString();
    provider.domains = lowerStrings(entry.value(QStringLiteral("domains")));
    provider.mxSuffixes = lowerStrings(entry.value(QStringLiteral("mx")));
    provider.loginNote = entry.value(QStringLiteral("note")).toString();
    provider.settings.incomingHost = imap.value(QStringLiteral("host")).toString().toLower();
    // toInt gives 0 for a missing or non-numeric port, which portOk below refuses.
    provider.settings.incomingPort = imap.value(QStringLiteral("port")).toInt();
    provider.settings.smtpHost = smtp.value(QStringLiteral("host")).toString().toLower();
    provider.settings.smtpPort = smtp.value(QStringLiteral("port")).toInt();
    const QString security = smtp.value(QStringLiteral("security")).toString();
    // Matched exactly, case included: an entry with other text, or none, is dropped instead of
    // being given a default, so a false smtpUseSsl means STARTTLS here.
    if (security != QLatin1String("SSL/TLS") && security != QLatin1String("STARTTLS")) return std::nullopt;
    provider.settings.smtpUseSsl = security == QLatin1String("SSL/TLS");
    const auto portOk = [](int port) { return port >= 1 && port <= 65535; };
    if (!isPlainHostName(provider.settings.incomingHost) || !isPlainHostName(provider.settings.smtpHost) ||
        !portOk(provider.settings.incomingPort) || !portOk(provider.settings.smtpPort) || provider.domains.isEmpty())
        return std::nullopt;
    return provider;
}

} // namespace

const ProviderTable &ProviderTable::builtIn()
{
    // Built on the first call and shared from then on; if the resource cannot be opened the table
    // stays empty, and lookups on it find nothing.
    static const ProviderTable table = [] {
        QFile file(QStringLiteral(":/tavrimail/discovery/providers.json"));
        if (!file.open(QIODevice::ReadOnly)) return ProviderTable();
        return fromJson(file.readAll());
    }();
    return table;
}

ProviderTable ProviderTable::fromJson(const QByteArray &json)
{
    QList<KnownProvider> providers;
    // Malformed JSON or a missing list falls through as an empty array, so the result is an empty
    // table and not an error.
    const QJsonArray entries = QJsonDocument::fromJson(json).object().value(QStringLiteral("providers")).toArray();
    for (const QJsonValue &entry : entries) {
        if (std::optional<KnownProvider> provider = providerFromJson(entry.toObject())) providers.append(*provider);
    }
    return ProviderTable(std::move(providers));
}

std::optional<KnownProvider> ProviderTable::forDomain(const QString &domain) const
{
    const QString key = domain.toLower();
    for (const KnownProvider &provider : m_providers) {
        if (provider.domains.contains(key)) return provider;
    }
    return std::nullopt;
}

std::optional<KnownProvider> ProviderTable::forMailExchanger(const QString &mxHost) const
{
    QString host = mxHost.toLower();
    while (host.endsWith(QLatin1Char('.'))) host.chop(1);
    for (const KnownProvider &provider : m_providers) {
        for (const QString &suffix : provider.mxSuffixes) {
            // "mx1.mail.example.net." has lost its dot above and matches the suffix "example.net";
            // "myexample.net" does not.
            if (isWithinDomain(host, suffix)) return provider;
        }
    }
    return std::nullopt;
}

bool ProviderTable::isKnownServer(const QString &host) const
{
    const QString key = host.toLower();
    for (const KnownProvider &provider : m_providers) {
        if (provider.settings.incomingHost == key || provider.settings.smtpHost == key) return true;
    }
    return false;
}
