#include "storage/encoded_message_cache.h"

#include "storage/stored_message.h"

namespace {

bool sameText(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool sameStoredContent(const MailMessage &a, const MailMessage &b)
{
    return a.uid == b.uid && a.unread == b.unread && sameText(a.rawBody, b.rawBody) && sameText(a.body, b.body)
           && sameText(a.preview, b.preview) && sameText(a.folder, b.folder) && sameText(a.mailbox, b.mailbox)
           && sameText(a.sender, b.sender) && sameText(a.senderEmail, b.senderEmail)
           && sameText(a.subject, b.subject) && sameText(a.time, b.time) && sameText(a.receivedAt, b.receivedAt)
           && a.attachmentNames == b.attachmentNames;
}

} // namespace

void EncodedMessageCache::beginRound()
{
    previous_ = std::move(current_);
    current_.clear();
}

void EncodedMessageCache::endRound()
{
    previous_.clear();
}

const EncodedMessageCache::Entry *EncodedMessageCache::find(const Table &table, const MailMessage &message)
{
    const auto it = table.constFind(message.rawBody.constData());
    if (it == table.cend())
        return nullptr;
    for (const Entry &entry : it.value()) {
        if (sameStoredContent(entry.message, message))
            return &entry;
    }
    return nullptr;
}

QByteArray EncodedMessageCache::encode(const MailMessage &message)
{
    if (const Entry *entry = find(current_, message))
        return entry->json;
    QByteArray json;
    if (const Entry *entry = find(previous_, message))
        json = entry->json;
    else
        json = storedMessageJson(message);
    // Many messages can share one source text (an empty or a fixed fallback
    // one); past a few, remembering them costs more than encoding them.
    QList<Entry> &bucket = current_[message.rawBody.constData()];
    if (bucket.size() < maxEntriesPerSource)
        bucket.append(Entry{message, json});
    return json;
}
