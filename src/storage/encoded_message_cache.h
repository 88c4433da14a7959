#pragma once

// The stored JSON of messages that did not change since the last save, so a
// save re-encodes only new and changed messages. A message is recognised as
// unchanged when its texts share their buffers with the remembered copy:
// Qt's strings are implicitly shared and never change in place while that
// copy holds a reference, so an equal buffer pointer means equal content.

#include "records/mail_records.h"

#include <QByteArray>
#include <QHash>
#include <QList>

class EncodedMessageCache {
public:
    // A save runs between beginRound and endRound; entries not used during a
    // round are dropped at its end.
    void beginRound();
    void endRound();

    QByteArray encode(const MailMessage &message);

    qsizetype size() const { return current_.size() + previous_.size(); }

private:
    struct Entry {
        MailMessage message;
        QByteArray json;
    };
    using Table = QHash<const void *, QList<Entry>>;
    static constexpr qsizetype maxEntriesPerSource = 16;
    static const Entry *find(const Table &table, const MailMessage &message);

    Table current_;
    Table previous_;
};
