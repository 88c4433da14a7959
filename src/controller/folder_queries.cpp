#include "controller/folder_queries.h"

MessageList messagesInFolder(const MessageList &messages, const QString &folderName)
{
    MessageList shown;
    for (const MessageRef &message : messages) {
        if (message->folder == folderName) shown.append(message);
    }
    return shown;
}

MessageRef firstMessageInFolder(const MessageList &messages, const QString &folderName)
{
    for (const MessageRef &message : messages) {
        if (message->folder == folderName) return message;
    }
    return nullptr;
}

FolderCounts folderMessageCounts(const MessageList &messages)
{
    FolderCounts counts;
    for (const MailFolder &folder : MailFolder::all()) counts.append({folder.name, 0});
    for (const MessageRef &message : messages) {
        for (auto &entry : counts) {
            if (entry.first == message->folder) {
                ++entry.second;
                break;
            }
        }
    }
    return counts;
}

namespace {

bool containsLowered(const QString &text, const QString &loweredQuery)
{
    return text.toLower().contains(loweredQuery);
}

// Searching the join of the fields with "\n" matches the same as searching
// each field, except for queries that span a field boundary, so the joined
// text is what is searched.
bool messageMatches(const MailMessage &message, const QString &loweredQuery)
{
    QString text;
    text.reserve(message.sender.size() + message.senderEmail.size() + message.subject.size()
                 + message.preview.size() + message.body.size() + 16);
    const QChar separator(QLatin1Char('\n'));
    text += message.sender;
    text += separator;
    text += message.senderEmail;
    text += separator;
    text += message.subject;
    text += separator;
    text += message.preview;
    text += separator;
    text += message.body;
    for (const QString &name : message.attachmentNames) {
        text += separator;
        text += name;
    }
    return containsLowered(text, loweredQuery);
}

} // namespace

MessageList filterMailMessages(const MessageList &messages, const QString &query)
{
    const QString loweredQuery = query.trimmed().toLower();
    if (loweredQuery.isEmpty()) return messages;
    MessageList found;
    for (const MessageRef &message : messages) {
        if (messageMatches(*message, loweredQuery)) found.append(message);
    }
    return found;
}
