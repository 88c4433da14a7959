/*
 * Walks the list in order comparing accountKey values, so among several entries with equal keys
 * the first one wins.
 */
#include "controller/account_lookup.h"

#include "records/mail_records.h"

std::optional<QString> findAccount(const QStringList &accounts, const std::optional<QString> &address)
{
    if (!address || address->trimmed().isEmpty()) return std::nullopt;
    const QString key = accountKey(*address);
    for (const QString &entry : accounts) {
        if (accountKey(entry) == key) return entry;
    }
    return std::nullopt;
}
