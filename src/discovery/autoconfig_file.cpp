/*
 * Reads mail server settings for a domain from an XML autoconfiguration document. First
 * readEntries collects the server entries in document order, then readAutoconfigFile picks the
 * first usable incoming and outgoing one, with usesPassword and hostAndPort as filters. The result
 * is empty unless both are found.
 */
#include "discovery/autoconfig_file.h"

#include "discovery/host_names.h"

#include <QList>
#include <QStringList>
#include <QXmlStreamReader>

namespace {

struct ServerEntry {
    bool incoming = false;
    QString type;
    QString hostname;
    QString port;
    QString socketType;
    QStringList authentication;
};

bool usesPassword(const ServerEntry &entry)
{
    for (const QString &method : entry.authentication) {
        if (method == QLatin1String("password-cleartext") || method == QLatin1String("plain")) return true;
    }
    return false;
}

std::optional<std::pair<QString, int>> hostAndPort(const ServerEntry &entry, const QString &domain)
{
    QString host = entry.hostname.trimmed();
    // Must come before toLower, since the placeholder is matched in upper case; the host name
    // check then sees the final name.
    host.replace(QLatin1String("%EMAILDOMAIN%"), domain);
    host = host.toLower();
    if (!isPlainHostName(host)) return std::nullopt;
    bool ok = false;
    const int port = entry.port.trimmed().toInt(&ok);
    // Text such as "993" passes, while an empty text, "0", "70000" or "imap" gives no result.
    if (!ok || port < 1 || port > 65535) return std::nullopt;
    return std::make_pair(host, port);
}

QList<ServerEntry> readEntries(QXmlStreamReader &xml)
{
    QList<ServerEntry> entries;
    std::optional<ServerEntry> current;
    QString field;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (!sawRoot) {
                // The first element decides: with any other root the document yields no entries.
                if (name != QLatin1String("clientConfig")) return {};
                sawRoot = true;
            } else if (name == QLatin1String("incomingServer") || name == QLatin1String("outgoingServer")) {
                current = ServerEntry();
                current->incoming = name == QLatin1String("incomingServer");
                current->type = xml.attributes().value(QLatin1String("type")).toString();
            } else if (current) {
                field = name.toString();
                // Reads on through the field's own end tag, so the EndElement branch below does
                // not meet it; text inside nested elements is left out.
                const QString text = xml.readElementText(QXmlStreamReader::SkipChildElements);
                if (field == QLatin1String("hostname")) current->hostname = text;
                else if (field == QLatin1String("port")) current->port = text;
                else if (field == QLatin1String("socketType")) current->socketType = text.trimmed();
                else if (field == QLatin1String("authentication")) current->authentication.append(text.trimmed());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            const QStringView name = xml.name();
            if (current && (name == QLatin1String("incomingServer") || name == QLatin1String("outgoingServer"))) {
                entries.append(*current);
                current.reset();
            }
        }
    }
    // A document that breaks off or is malformed gives nothing, even if complete entries were read
    // before the error.
    if (xml.hasError()) return {};
    return entries;
}

} // namespace

std::optional<TavriAccountSettings> readAutoconfigFile(const QByteArray &xml, const QString &domain)
{
    QXmlStreamReader reader(xml);
    const QList<ServerEntry> entries = readEntries(reader);
    std::optional<std::pair<QString, int>> imap;
    std::optional<std::pair<QString, int>> smtp;
    bool smtpUseSsl = true;
    for (const ServerEntry &entry : entries) {
        if (!usesPassword(entry)) continue;
        if (entry.incoming && !imap && entry.type == QLatin1String("imap") &&
            entry.socketType == QLatin1String("SSL")) {
            // A rejected host or port leaves imap empty, so a later entry still gets its turn:
            // port "0" in the first and "993" in the next gives 993.
            imap = hostAndPort(entry, domain);
        } else if (!entry.incoming && !smtp && entry.type == QLatin1String("smtp") &&
                   (entry.socketType == QLatin1String("SSL") || entry.socketType == QLatin1String("STARTTLS"))) {
            smtp = hostAndPort(entry, domain);
            // Set only together with an accepted server, so the flag belongs to the chosen entry:
            // true for SSL, false for STARTTLS.
            if (smtp) smtpUseSsl = entry.socketType == QLatin1String("SSL");
        }
    }
    if (!imap || !smtp) return std::nullopt;
    TavriAccountSettings settings;
    settings.incomingHost = imap->first;
    settings.incomingPort = imap->second;
    settings.smtpHost = smtp->first;
    settings.smtpPort = smtp->second;
    settings.smtpUseSsl = smtpUseSsl;
    return settings;
}
