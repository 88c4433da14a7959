/*
 * Compares two records field by field, uid and unread flag before any text, and settles each text
 * by buffer and size where it can.
 */
#include "storage/stored_message_identity.h"

namespace {

bool sameText(const QString &a, const QString &b)
{
    // Size counts too: raw-data strings can start at one address yet differ in length.
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool sameText(const PackedText &a, const PackedText &b)
{
    return (a.identity() == b.identity() && a.size() == b.size()) || a == b;
}

} // namespace

bool sameStoredMessage(const MailMessage &a, const MailMessage &b)
{
    // htmlBody is left out: it is never written to the stored map, so records differing only there
    // count as the same.
    return a.uid == b.uid && a.unread == b.unread && sameText(a.rawBody, b.rawBody) && sameText(a.body, b.body)
           && sameText(a.preview, b.preview) && sameText(a.folder, b.folder) && sameText(a.mailbox, b.mailbox)
           && sameText(a.sender, b.sender) && sameText(a.senderEmail, b.senderEmail)
           && sameText(a.subject, b.subject) && sameText(a.time, b.time) && sameText(a.receivedAt, b.receivedAt)
           && a.attachmentNames == b.attachmentNames;
}
