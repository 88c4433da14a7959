/*
 * Works on text alone, with no DNS query: addressDomain cuts the domain out of an address and
 * passes its ASCII form through isPlainHostName, so what it returns can go straight into a lookup
 * name.
 */
#include "discovery/host_names.h"

#include <QStringList>
#include <QUrl>

std::optional<QString> addressDomain(const QString &email)
{
    const QString trimmed = email.trimmed();
    const qsizetype at = trimmed.lastIndexOf(QLatin1Char('@'));
    // Refuses both a missing "@" (-1) and one with nothing before it (0).
    if (at <= 0) return std::nullopt;
    QString domain = trimmed.mid(at + 1).trimmed().toLower();
    while (domain.endsWith(QLatin1Char('.'))) domain.chop(1);
    if (domain.isEmpty()) return std::nullopt;
    // toAce gives an empty result for a name it cannot encode, which the next check refuses.
    const QString ascii = QString::fromLatin1(QUrl::toAce(domain));
    if (!isPlainHostName(ascii)) return std::nullopt;
    return ascii.toLower();
}

bool isPlainHostName(const QString &host)
{
    if (host.isEmpty() || host.size() > 253) return false;
    const QStringList labels = host.split(QLatin1Char('.'));
    if (labels.size() < 2) return false;
    for (const QString &label : labels) {
        if (label.isEmpty() || label.size() > 63) return false;
        if (label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-'))) return false;
        for (QChar c : label) {
            const char16_t u = c.unicode();
            const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
            if (!ok) return false;
        }
    }
    return true;
}

bool isWithinDomain(const QString &host, const QString &domain)
{
    const QString h = host.toLower();
    const QString d = domain.toLower();
    // The added dot keeps "notexample.com" from passing as a name below "example.com".
    return h == d || h.endsWith(QLatin1Char('.') + d);
}
