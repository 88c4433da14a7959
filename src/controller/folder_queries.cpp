#include "controller/folder_queries.h"

#include "controller/message_search_index.h"
#include "text/caseless_search.h"
#include "text/pair_signature.h"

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

// The matches among the messages at `positions` (ascending), in list order.
MessageList matchesAt(const MessageList &messages, const QList<qsizetype> &positions, const QString &loweredQuery,
                      const LoweredLatin1Needle *needle)
{
    MessageList found;
    const qsizetype count = positions.size();
    for (qsizetype k = 0; k < count; ++k) {
        // The records and their texts lie all over the heap: the next ones
        // are asked for ahead of their turn.
        if (k + 4 < count) __builtin_prefetch(messages[positions[k + 4]].get());
        if (k + 2 < count) {
            const char *body = reinterpret_cast<const char *>(messages[positions[k + 2]]->body.constData());
            for (int line = 0; line < 8; ++line) __builtin_prefetch(body + 64 * line);
        }
        const MessageRef &message = messages[positions[k]];
        if (messageMatches(*message, loweredQuery, needle)) found.append(message);
    }
    return found;
}

// Below this many messages a second thread costs more than it saves.
constexpr qsizetype parallelFilterThreshold = 8192;

} // namespace

MessageList filterMailMessages(const MessageList &messages, const QString &query)
{
    return filterMailMessages(messages, query, MessageSearchIndex::shared());
}

MessageList filterMailMessages(const MessageList &messages, const QString &query, MessageSearchIndex &index)
{
    const QString loweredQuery = query.trimmed().toLower();
    if (loweredQuery.isEmpty()) return messages;
    std::optional<LoweredLatin1Needle> needle;
    if (isLatin1Text(loweredQuery)) needle.emplace(loweredQuery);
    const LoweredLatin1Needle *fast = needle ? &*needle : nullptr;
    // A match lies inside one field and has every pair of neighbouring
    // characters of the query: the index rules out the messages lacking one.
    // (A query with a line break spans fields; one character has no pair.)
    std::optional<PairSignature> pairs;
    if (loweredQuery.size() > 1 && !loweredQuery.contains(QLatin1Char('\n')))
        pairs = PairSignature::of(loweredQuery);
    bool allKnown = true;
    const auto matchesIn = [&](qsizetype from, qsizetype to, bool &known) {
        QList<qsizetype> positions;
        if (pairs) {
            positions = index.candidates(messages, from, to, *pairs, known);
        } else {
            positions.reserve(to - from);
            for (qsizetype i = from; i < to; ++i) positions.append(i);
        }
        return matchesAt(messages, positions, loweredQuery, fast);
    };
    const qsizetype count = messages.size();
    MessageList found;
    if (count < parallelFilterThreshold || std::thread::hardware_concurrency() < 2) {
        found = matchesIn(0, count, allKnown);
    } else {
        // A search of every text of a large folder reads hundreds of
        // megabytes: the second half is read by another core meanwhile. (The
        // records are immutable and only read.)
        const qsizetype half = count / 2;
        MessageList secondHalf;
        bool secondHalfKnown = true;
        std::thread helper([&] { secondHalf = matchesIn(half, count, secondHalfKnown); });
        found = matchesIn(0, half, allKnown);
        helper.join();
        found.append(secondHalf);
        allKnown = allKnown && secondHalfKnown;
    }
    if (!allKnown) index.prepare(messages);
    return found;
}
