/*
 * Converts message lists between plain values and shared records, keeping their order; both
 * directions copy, so each toMessageList call yields records with new identities.
 */
#include "screen_interface/message_ref.h"

MessageList toMessageList(const QList<MailMessage> &messages)
{
    MessageList refs;
    refs.reserve(messages.size());
    for (const MailMessage &message : messages) refs.append(makeMessageRef(message));
    return refs;
}

QList<MailMessage> toMailMessages(const MessageList &messages)
{
    QList<MailMessage> copies;
    copies.reserve(messages.size());
    for (const MessageRef &message : messages) copies.append(*message);
    return copies;
}
