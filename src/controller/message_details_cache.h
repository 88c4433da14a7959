#pragma once

#include "records/mail_records.h"

#include <QList>
#include <QPair>
#include <QString>

// Details of messages fetched whole, by server key, in insertion order and at
// most `capacity` entries: storing into a full cache first drops its oldest
// entry.
class MessageDetailsCache {
public:
    static constexpr qsizetype capacity = 3;

    const MailMessageDetails *find(const QString &serverKey) const;
    void store(const QString &serverKey, const MailMessageDetails &details);
    void clear() { m_entries.clear(); }
    QStringList keys() const;
    qsizetype size() const { return m_entries.size(); }

private:
    QList<QPair<QString, MailMessageDetails>> m_entries;
};
