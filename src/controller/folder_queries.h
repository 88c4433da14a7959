#pragma once

#include "controller/message_search_index.h"
#include "screen_interface/message_ref.h"
#include "text/pair_signature.h"

#include <QList>
#include <QPair>
#include <QString>

#include <vector>

// Messages of one local folder, in list order (exact, case-sensitive match).
MessageList messagesInFolder(const MessageList &messages, const QString &folderName);

// The first message of a folder, or null.
MessageRef firstMessageInFolder(const MessageList &messages, const QString &folderName);

// The seven folders in their fixed order, each with its message count;
// messages of any other folder name are counted nowhere.
using FolderCounts = QList<QPair<QString, int>>;
FolderCounts folderMessageCounts(const MessageList &messages);

// Messages whose sender, address, subject, preview, body or attachment names
// contain the trimmed, lower-cased query; all messages for a blank query.
// The index (by default the shared one) spares reading the texts of messages
// that cannot match; messages it has no signature for yet are searched in
// full and handed to it to prepare.
MessageList filterMailMessages(const MessageList &messages, const QString &query);
MessageList filterMailMessages(const MessageList &messages, const QString &query, const MessageSearchIndex &index);

// One list filtered query after query, as on the search page: the signatures
// of its messages are looked up in the index on the first query that can use
// them, and again later only for those the index had none for.
class FolderSearch {
public:
    explicit FolderSearch(MessageList messages);  // with the shared index
    FolderSearch(MessageList messages, MessageSearchIndex index);

    const MessageList &messages() const { return messages_; }
    // As filterMailMessages.
    MessageList filter(const QString &query);

private:
    // Looks up the signatures not known yet, if the index may have more
    // since last time; true when some are still missing.
    bool lookUpSignatures();
    MessageList unsignedMessages() const;

    MessageList messages_;
    MessageSearchIndex index_;
    std::vector<PairSignature> signatures_;  // in list order; full where unknown
    std::vector<qsizetype> unknown_;         // positions without a signature
    bool lookedUp_ = false;
    quint64 lookedUpAt_ = 0;  // the index's generation then
};
