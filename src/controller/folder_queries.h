#pragma once

#include "home_screen/message_ref.h"

#include <QList>
#include <QPair>
#include <QString>

class MessageSearchIndex;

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
MessageList filterMailMessages(const MessageList &messages, const QString &query, MessageSearchIndex &index);
