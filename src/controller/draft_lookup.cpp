/*
 * Searches the list for a draft by pointer and then by receivedAt, and takes out the entry at the
 * position found.
 */
#include "controller/draft_lookup.h"

#include "sending/composer_draft.h"

qsizetype draftPosition(const MessageList &messages, const MessageRef &draft)
{
    if (!draft) return -1;
    // A whole pass of its own, so that an earlier draft with equal receivedAt cannot win over the
    // record itself.
    for (qsizetype i = 0; i < messages.size(); ++i)
        if (messages[i] == draft) return i;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const MailMessage &m = *messages[i];
        if (isDraftMessage(m) && m.receivedAt == draft->receivedAt) return i;
    }
    return -1;
}

MessageRef takeDraft(MessageList &messages, const MessageRef &draft)
{
    const qsizetype position = draftPosition(messages, draft);
    return position < 0 ? MessageRef{} : messages.takeAt(position);
}
