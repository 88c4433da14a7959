// The shipped table of providers and its lookups.

#include "discovery/provider_table.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(ProviderTable, EveryShippedEntryIsUsableAndNamesItsSource)
{
    // The raw resource is read here beside the loaded table, because the table alone could not
    // show that an entry had been dropped.
    QFile file(QStringLiteral(":/tavrimail/discovery/providers.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).object().value("providers").toArray();
    // Without this check an empty or unparsable file would pass: the loop would not run, and a
    // table with no providers would match zero entries.
    ASSERT_FALSE(entries.isEmpty());
    for (const QJsonValue &entry : entries)
        EXPECT_FALSE(entry.toObject().value("source").toString().trimmed().isEmpty())
            << entry.toObject().value("name").toString().toStdString();
    // No entry was dropped as unusable while loading.
    EXPECT_EQ(ProviderTable::builtIn().providers().size(), entries.size());
}

TEST(ProviderTable, FindsProvidersByDomainAndByMailExchanger)
{
    const ProviderTable &table = ProviderTable::builtIn();
    // Mixed case on purpose: the lookup must ignore case.
    const auto uol = table.forDomain(QStringLiteral("UOL.com.br"));
    ASSERT_TRUE(uol);
    EXPECT_EQ(uol->settings.incomingHost, QStringLiteral("imap.uol.com.br"));
    EXPECT_FALSE(uol->settings.smtpUseSsl);
    EXPECT_FALSE(table.forDomain(QStringLiteral("empresa.com.br")));
    EXPECT_FALSE(table.forDomain(QStringLiteral("mail.gmail.com")));  // domains match exactly

    // Upper case and the closing dot of a full DNS name must both be accepted.
    const auto google = table.forMailExchanger(QStringLiteral("ALT1.ASPMX.L.GOOGLE.COM."));
    ASSERT_TRUE(google);
    EXPECT_EQ(google->name, QStringLiteral("Gmail"));
    // This name and the next end in the letters "google.com" with no dot in front of them, so a
    // bare text comparison of the endings would wrongly match them.
    EXPECT_FALSE(table.forMailExchanger(QStringLiteral("aspmx.notgoogle.com")));
    EXPECT_FALSE(table.forMailExchanger(QStringLiteral("evilgoogle.com")));
    EXPECT_TRUE(table.isKnownServer(QStringLiteral("smtp.mail.me.com")));
    // The parent of a known server name is not itself known.
    EXPECT_FALSE(table.isKnownServer(QStringLiteral("mail.me.com")));
}

TEST(ProviderTable, SkipsEntriesWithUnusableServers)
{
    // One good entry and three with a single fault each: no encryption, a missing port, and a
    // space in the host. A bad entry is dropped alone and does not spoil the rest of the table.
    const QByteArray json = R"({"providers": [
      {"name": "ok", "domains": ["a.com"], "imap": {"host": "imap.a.com", "port": 993},
       "smtp": {"host": "smtp.a.com", "port": 465, "security": "SSL/TLS"}},
      {"name": "plain", "domains": ["b.com"], "imap": {"host": "imap.b.com", "port": 993},
       "smtp": {"host": "smtp.b.com", "port": 25, "security": "none"}},
      {"name": "no port", "domains": ["c.com"], "imap": {"host": "imap.c.com"},
       "smtp": {"host": "smtp.c.com", "port": 465, "security": "SSL/TLS"}},
      {"name": "bad host", "domains": ["d.com"], "imap": {"host": "imap d.com", "port": 993},
       "smtp": {"host": "smtp.d.com", "port": 465, "security": "SSL/TLS"}}
    ]})";
    const ProviderTable table = ProviderTable::fromJson(json);
    ASSERT_EQ(table.providers().size(), 1);
    EXPECT_EQ(table.providers().first().name, QStringLiteral("ok"));
}
