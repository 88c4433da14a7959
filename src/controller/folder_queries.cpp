#include "controller/folder_queries.h"

#include "text/caseless_search.h"

#include <optional>
#include <thread>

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

// Whether `field`, lower-cased, contains `loweredQuery`. A lowered query
// outside Latin-1 never occurs in lower-cased Latin-1 text (which stays
// Latin-1); a Latin-1 query is searched in place (see caseless_search.h).
bool fieldContains(const QString &field, const QString &loweredQuery, const LoweredLatin1Needle *needle)
{
    if (needle) {
        switch (needle->in(field)) {
        case LoweredLatin1Needle::Found::yes: return true;
        case LoweredLatin1Needle::Found::no: return false;
        case LoweredLatin1Needle::Found::notLatin1: break;
        }
        return field.toLower().contains(loweredQuery);
    }
    if (isLatin1Text(field)) return false;
    return field.toLower().contains(loweredQuery);
}

// The searched text is the lower-cased join of the fields with "\n"; a query
// without a line break can only match inside one field, so the fields are
// searched one by one.
bool messageMatches(const MailMessage &message, const QString &loweredQuery, const LoweredLatin1Needle *needle)
{
    if (loweredQuery.contains(QLatin1Char('\n'))) {
        QStringList fields = {message.sender, message.senderEmail, message.subject, message.preview,
                              message.body};
        fields += message.attachmentNames;
        return fields.join(QLatin1Char('\n')).toLower().contains(loweredQuery);
    }
    const auto matches = [&](const QString &field) { return fieldContains(field, loweredQuery, needle); };
    if (matches(message.sender) || matches(message.senderEmail) || matches(message.subject)
        || matches(message.preview) || matches(message.body))
        return true;
    for (const QString &name : message.attachmentNames) {
        if (matches(name)) return true;
    }
    return false;
}

} // namespace

namespace {

// The matches among messages [from, to), in list order.
MessageList matchesIn(const MessageList &messages, qsizetype from, qsizetype to, const QString &loweredQuery,
                      const LoweredLatin1Needle *needle)
{
    MessageList found;
    for (qsizetype i = from; i < to; ++i) {
        // The records and their texts lie all over the heap: the next ones
        // are asked for ahead of their turn.
        if (i + 4 < to) __builtin_prefetch(messages[i + 4].get());
        if (i + 2 < to) {
            const char *body = reinterpret_cast<const char *>(messages[i + 2]->body.constData());
            for (int line = 0; line < 8; ++line) __builtin_prefetch(body + 64 * line);
        }
        if (messageMatches(*messages[i], loweredQuery, needle)) found.append(messages[i]);
    }
    return found;
}

// Below this many messages a second thread costs more than it saves.
constexpr qsizetype parallelFilterThreshold = 8192;

} // namespace

MessageList filterMailMessages(const MessageList &messages, const QString &query)
{
    const QString loweredQuery = query.trimmed().toLower();
    if (loweredQuery.isEmpty()) return messages;
    std::optional<LoweredLatin1Needle> needle;
    if (isLatin1Text(loweredQuery)) needle.emplace(loweredQuery);
    const LoweredLatin1Needle *fast = needle ? &*needle : nullptr;
    const qsizetype count = messages.size();
    if (count < parallelFilterThreshold || std::thread::hardware_concurrency() < 2)
        return matchesIn(messages, 0, count, loweredQuery, fast);
    // A search of every text of a large folder reads hundreds of megabytes:
    // the second half is read by another core meanwhile. (The records are
    // immutable and only read.)
    const qsizetype half = count / 2;
    MessageList secondHalf;
    std::thread helper([&] { secondHalf = matchesIn(messages, half, count, loweredQuery, fast); });
    MessageList found = matchesIn(messages, 0, half, loweredQuery, fast);
    helper.join();
    found.append(secondHalf);
    return found;
}
