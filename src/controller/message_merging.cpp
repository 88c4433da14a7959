#include "controller/message_merging.h"

#include "storage/stored_message.h"

#include <QHash>

#include <algorithm>

MessageList mergeMailMessageLists(const MessageList &existing, const MessageList &incoming)
{
    MessageList merged;
    merged.reserve(existing.size() + incoming.size());
    QHash<QString, qsizetype> positionByKey;
    positionByKey.reserve(existing.size() + incoming.size());

    const auto addIdentified = [&](const MessageList &list) {
        for (const MessageRef &message : list) {
            if (message->uid < 1) continue;
            const QString key = mailMessageServerKey(*message);
            const auto found = positionByKey.constFind(key);
            if (found != positionByKey.constEnd()) {
                merged[*found] = message;
            } else {
                positionByKey.insert(key, merged.size());
                merged.append(message);
            }
        }
    };
    addIdentified(existing);
    addIdentified(incoming);

    const auto addWithoutIdentity = [&](const MessageList &list) {
        for (const MessageRef &message : list) {
            if (message->uid == 0) merged.append(message);
        }
    };
    addWithoutIdentity(incoming);
    addWithoutIdentity(existing);

    std::stable_sort(merged.begin(), merged.end(),
                     [](const MessageRef &a, const MessageRef &b) { return a->uid > b->uid; });
    return merged;
}
