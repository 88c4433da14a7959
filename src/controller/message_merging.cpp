#include "controller/message_merging.h"

#include <QHash>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Server keys ("mailbox|uid", mailbox trimmed and lower-cased) without
// building the key text per message: the few distinct mailboxes are numbered
// once, and a key is the mailbox number with the UID. Two messages have the
// same key text exactly when both parts are equal (the UID's digits hold no
// "|", so the text splits at its last one).
class ServerKeys {
public:
    std::pair<int, qint64> of(const MailMessage &message)
    {
        if (!lastRaw_.isNull() && message.mailbox == lastRaw_) return {lastNumber_, message.uid};
        const auto known = byRaw_.constFind(message.mailbox);
        int number;
        if (known != byRaw_.constEnd()) {
            number = *known;
        } else {
            const QString canonical = message.mailbox.trimmed().toLower();
            const auto same = byCanonical_.constFind(canonical);
            number = same != byCanonical_.constEnd() ? *same : int(byCanonical_.size());
            if (same == byCanonical_.constEnd()) byCanonical_.insert(canonical, number);
            byRaw_.insert(message.mailbox, number);
        }
        lastRaw_ = message.mailbox;
        lastNumber_ = number;
        return {number, message.uid};
    }

private:
    QHash<QString, int> byRaw_;
    QHash<QString, int> byCanonical_;
    QString lastRaw_;
    int lastNumber_ = 0;
};

} // namespace

MessageList mergeMailMessageLists(const MessageList &existing, const MessageList &incoming)
{
    // Positions are kept beside each message's UID, so that the sort below
    // reads a compact array rather than every record.
    struct Entry {
        qint64 uid;
        MessageRef message;
    };
    std::vector<Entry> merged;
    merged.reserve(existing.size() + incoming.size());
    ServerKeys keys;
    std::vector<QHash<qint64, qsizetype>> positionByKey;  // per mailbox number: UID -> position

    const auto addIdentified = [&](const MessageList &list) {
        for (const MessageRef &message : list) {
            if (message->uid < 1) continue;
            const auto [mailbox, uid] = keys.of(*message);
            if (positionByKey.size() <= size_t(mailbox)) positionByKey.resize(mailbox + 1);
            QHash<qint64, qsizetype> &positions = positionByKey[mailbox];
            const auto found = positions.constFind(uid);
            if (found != positions.constEnd()) {
                merged[*found].message = message;
            } else {
                positions.insert(uid, qsizetype(merged.size()));
                merged.push_back({uid, message});
            }
        }
    };
    positionByKey.reserve(4);
    addIdentified(existing);
    addIdentified(incoming);

    const auto addWithoutIdentity = [&](const MessageList &list) {
        for (const MessageRef &message : list) {
            if (message->uid == 0) merged.push_back({0, message});
        }
    };
    addWithoutIdentity(incoming);
    addWithoutIdentity(existing);

    std::stable_sort(merged.begin(), merged.end(), [](const Entry &a, const Entry &b) { return a.uid > b.uid; });
    MessageList result;
    result.reserve(qsizetype(merged.size()));
    for (Entry &entry : merged) result.append(std::move(entry.message));
    return result;
}
