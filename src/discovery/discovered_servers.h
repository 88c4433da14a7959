#pragma once

// What server discovery found for an address: the settings to try, which
// step found them, and whether the user must confirm them before the
// password is sent to them.

#include "records/mail_records.h"

#include <QString>

enum class DiscoverySource {
    providerTable,    // the built-in table of known providers
    srvRecords,       // _imaps._tcp and _submissions._tcp / _submission._tcp
    autoconfigFile,   // the provider's published configuration file
    mailExchanger,    // the domain's MX hosts belong to a provider of the table
    domainFallback,   // "mail." followed by the domain
};

struct DiscoveredServers {
    QString domain;                 // lower case, as looked up
    TavriAccountSettings settings;  // hosts, ports and SMTP security to try
    DiscoverySource source = DiscoverySource::domainFallback;
    QString providerName;           // the table's name for the provider, when known
    // Shown in place of the plain "wrong password" text when the login is
    // refused (app passwords, browser-only sign-in).
    QString loginNote;
    // A host lies outside the address's domain and is not one of the table's
    // servers: it came from DNS or a file someone could have forged.
    bool needsConfirmation = false;

    // "Servidores encontrados para <domain>: <imap> e <smtp>"
    QString summary() const;
    // Whether the SMTP credentials are checked as well before the account is
    // kept: always, except for the plain "mail." guess.
    bool wasDiscovered() const { return source != DiscoverySource::domainFallback; }
};
