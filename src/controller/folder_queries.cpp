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

bool isLatin1(QStringView text)
{
    char16_t high = 0;
    for (const QChar c : text) high |= c.unicode() & 0xff00;
    return high == 0;
}

// Whether `field`, lower-cased, contains `loweredQuery`. For Latin-1 text and
// query, lower-casing and Qt's case folding agree character by character, so
// the case-insensitive search (which skips ahead instead of copying the text)
// gives the same answer; a lowered non-Latin-1 query never occurs in
// lower-cased Latin-1 text, which stays Latin-1.
bool fieldContains(const QString &field, const QString &loweredQuery, bool queryIsLatin1)
{
    if (isLatin1(field)) return queryIsLatin1 && field.contains(loweredQuery, Qt::CaseInsensitive);
    return field.toLower().contains(loweredQuery);
}

// The searched text is the lower-cased join of the fields with "\n"; a query
// without a line break can only match inside one field, so the fields are
// searched one by one.
bool messageMatches(const MailMessage &message, const QString &loweredQuery, bool queryIsLatin1)
{
    if (loweredQuery.contains(QLatin1Char('\n'))) {
        QStringList fields = {message.sender, message.senderEmail, message.subject, message.preview,
                              message.body};
        fields += message.attachmentNames;
        return fields.join(QLatin1Char('\n')).toLower().contains(loweredQuery);
    }
    const auto matches = [&](const QString &field) { return fieldContains(field, loweredQuery, queryIsLatin1); };
    if (matches(message.sender) || matches(message.senderEmail) || matches(message.subject)
        || matches(message.preview) || matches(message.body))
        return true;
    for (const QString &name : message.attachmentNames) {
        if (matches(name)) return true;
    }
    return false;
}

} // namespace

MessageList filterMailMessages(const MessageList &messages, const QString &query)
{
    const QString loweredQuery = query.trimmed().toLower();
    if (loweredQuery.isEmpty()) return messages;
    const bool queryIsLatin1 = isLatin1(loweredQuery);
    MessageList found;
    for (const MessageRef &message : messages) {
        if (messageMatches(*message, loweredQuery, queryIsLatin1)) found.append(message);
    }
    return found;
}
