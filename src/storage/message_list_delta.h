#pragma once

// The change from one saved message list to the next, as a journal records
// it: the positions (in the old list) of the messages that went, and the
// positions (in the new list) of the messages that came. Every other message
// is kept, in its old order, in the remaining places. A changed message (a
// move, a read flag) is one that went and one that came at its place.

#include "records/mail_records.h"

#include <QList>

#include <functional>

struct MessageListDelta {
    qsizetype newSize = 0;
    QList<qsizetype> removed;     // old positions, ascending
    QList<qsizetype> insertedAt;  // new positions, ascending

    bool isEmpty() const { return removed.isEmpty() && insertedAt.isEmpty(); }
};

using MessageAt = std::function<const MailMessage &(qsizetype)>;

// The smallest such change found cheaply: messages are matched by stored
// content (sameStoredMessage, which shared texts make quick), and of the
// matched ones the longest run that kept its order is kept.
MessageListDelta diffMessageLists(qsizetype oldSize, const MessageAt &oldAt, qsizetype newSize,
                                  const MessageAt &newAt);

// Applies `delta` to `list`, taking the messages that came from `inserted`
// (one per position of insertedAt). False, with `list` untouched, when the
// delta does not fit the list.
bool applyMessageListDelta(QList<MailMessage> &list, const MessageListDelta &delta, QList<MailMessage> inserted);
