/*
 * Scans a short list from its oldest entry. A pointer returned by find points into that list, so
 * use it before the next store or clear.
 */
#include "controller/message_details_cache.h"

#include <QStringList>

const MailMessageDetails *MessageDetailsCache::find(const QString &serverKey) const
{
    for (const auto &entry : m_entries) {
        if (entry.first == serverKey) return &entry.second;
    }
    return nullptr;
}

void MessageDetailsCache::store(const QString &serverKey, const MailMessageDetails &details)
{
    // Runs even for a key already held: with a, b and c stored, storing b leaves b and c.
    if (m_entries.size() >= capacity) m_entries.removeFirst();
    for (auto &entry : m_entries) {
        if (entry.first == serverKey) {
            entry.second = details;
            return;
        }
    }
    m_entries.append({serverKey, details});
}

QStringList MessageDetailsCache::keys() const
{
    QStringList keys;
    for (const auto &entry : m_entries) keys.append(entry.first);
    return keys;
}
