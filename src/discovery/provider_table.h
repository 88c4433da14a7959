#pragma once

// The table of known mail providers, kept as data (providers.json, compiled
// into the program): which servers serve an address's domain, or a company
// domain whose mail exchangers the provider runs.

#include "records/mail_records.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

struct KnownProvider {
    QString name;
    QStringList domains;     // lower case
    QStringList mxSuffixes;  // lower case; an MX host equal to or below one belongs to the provider
    TavriAccountSettings settings;
    QString loginNote;
};

class ProviderTable {
public:
    ProviderTable() = default;
    explicit ProviderTable(QList<KnownProvider> providers) : m_providers(std::move(providers)) {}

    // The table shipped with the program.
    static const ProviderTable &builtIn();
    // Reads the JSON form; entries with a missing or unusable server are
    // skipped.
    static ProviderTable fromJson(const QByteArray &json);

    const QList<KnownProvider> &providers() const { return m_providers; }
    std::optional<KnownProvider> forDomain(const QString &domain) const;
    std::optional<KnownProvider> forMailExchanger(const QString &mxHost) const;
    // `host` is one of the table's IMAP or SMTP servers.
    bool isKnownServer(const QString &host) const;

private:
    QList<KnownProvider> m_providers;
};
