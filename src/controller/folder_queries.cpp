#include "controller/folder_queries.h"

#include "text/caseless_search.h"
#include "text/pair_signature.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <thread>
#include <vector>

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

bool fieldContains(const PackedText &field, const QString &loweredQuery, const LoweredLatin1Needle *needle)
{
    if (field.isPacked()) return needle && needle->inLatin1(field.latin1());
    return fieldContains(field.toString(), loweredQuery, needle);  // (shares the wide text)
}

// The searched text is the lower-cased join of the fields with "\n"; a query
// without a line break can only match inside one field, so the fields are
// searched one by one.
bool messageMatches(const MailMessage &message, const QString &loweredQuery, const LoweredLatin1Needle *needle)
{
    if (loweredQuery.contains(QLatin1Char('\n'))) {
        QStringList fields = {message.sender, message.senderEmail, message.subject, message.preview,
                              message.body.toString()};
        fields += message.attachmentNames;
        return fields.join(QLatin1Char('\n')).toLower().contains(loweredQuery);
    }
    const auto matches = [&](const auto &field) { return fieldContains(field, loweredQuery, needle); };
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

// The matches among the messages at positions[from, to) (ascending), in
// list order.
MessageList matchesAt(const MessageList &messages, const QList<qsizetype> &positions, qsizetype from, qsizetype to,
                      const QString &loweredQuery, const LoweredLatin1Needle *needle)
{
    MessageList found;
    for (qsizetype k = from; k < to; ++k) {
        // The records and their texts lie all over the heap: the next ones
        // are asked for ahead of their turn.
        if (k + 4 < to) __builtin_prefetch(messages[positions[k + 4]].get());
        if (k + 2 < to) {
            const char *body = static_cast<const char *>(messages[positions[k + 2]]->body.identity());
            for (int line = 0; line < 8; ++line) __builtin_prefetch(body + 64 * line);
        }
        const MessageRef &message = messages[positions[k]];
        if (messageMatches(*message, loweredQuery, needle)) found.append(message);
    }
    return found;
}

// Below this many messages to search a second thread costs more than it
// saves.
constexpr qsizetype parallelFilterThreshold = 8192;
// Past four parts the memory, not the cores, sets the pace.
constexpr qsizetype mostSearchThreads = 4;

// How many threads search `searched` messages: one per core, up to
// mostSearchThreads, each with at least half the threshold to read.
qsizetype searchThreadCount(qsizetype searched)
{
    if (searched < parallelFilterThreshold) return 1;
    const qsizetype cores = std::max<qsizetype>(1, qsizetype(std::thread::hardware_concurrency()));
    return std::clamp<qsizetype>(std::min(cores, searched / (parallelFilterThreshold / 2)), 1, mostSearchThreads);
}

} // namespace

MessageList filterMailMessages(const MessageList &messages, const QString &query)
{
    return FolderSearch(messages).filter(query);
}

MessageList filterMailMessages(const MessageList &messages, const QString &query, const MessageSearchIndex &index)
{
    return FolderSearch(messages, index).filter(query);
}

FolderSearch::FolderSearch(MessageList messages) : FolderSearch(std::move(messages), MessageSearchIndex::shared()) {}

FolderSearch::FolderSearch(MessageList messages, MessageSearchIndex index)
    : messages_(std::move(messages)), index_(std::move(index))
{
}

MessageList FolderSearch::unsignedMessages() const
{
    MessageList found;
    found.reserve(qsizetype(unknown_.size()));
    for (const qsizetype i : unknown_) found.append(messages_[i]);
    return found;
}

bool FolderSearch::lookUpSignatures()
{
    const quint64 generation = index_.generation();
    if (!lookedUp_) {
        signatures_.assign(std::size_t(messages_.size()), PairSignature::full());
        unknown_.resize(std::size_t(messages_.size()));
        std::iota(unknown_.begin(), unknown_.end(), qsizetype(0));
    } else if (unknown_.empty() || generation == lookedUpAt_) {
        return false;
    }
    lookedUp_ = true;
    lookedUpAt_ = generation;
    index_.lookUp(messages_, unknown_, signatures_);
    return !unknown_.empty();
}

MessageList FolderSearch::filter(const QString &query)
{
    const QString loweredQuery = query.trimmed().toLower();
    if (loweredQuery.isEmpty()) return messages_;
    std::optional<LoweredLatin1Needle> needle;
    if (isLatin1Text(loweredQuery)) needle.emplace(loweredQuery);
    const LoweredLatin1Needle *fast = needle ? &*needle : nullptr;
    // A match lies inside one field and has every pair of neighbouring
    // characters of the query: the signatures rule out the messages lacking
    // one (those without a signature yet have every pair). A query with a
    // line break spans fields; one character has no pair.
    const qsizetype count = messages_.size();
    QList<qsizetype> positions(count);
    bool signaturesWanted = false;
    if (loweredQuery.size() > 1 && !loweredQuery.contains(QLatin1Char('\n'))) {
        const PairSignature pairs = PairSignature::of(loweredQuery);
        signaturesWanted = lookUpSignatures();
        qsizetype kept = 0;
        qsizetype *out = positions.data();
        for (qsizetype i = 0; i < count; ++i) {
            out[kept] = i;  // kept only if covered (no branch to mispredict)
            kept += signatures_[std::size_t(i)].covers(pairs);
        }
        positions.resize(kept);
    } else {
        std::iota(positions.begin(), positions.end(), qsizetype(0));
    }
    const qsizetype searched = positions.size();
    const qsizetype parts = searchThreadCount(searched);
    MessageList found;
    if (parts == 1) {
        found = matchesAt(messages_, positions, 0, searched, loweredQuery, fast);
    } else {
        // A search of every text of a large folder waits on memory for most
        // of its time: each part is read by another core meanwhile, the
        // first by this thread. (The records are immutable and only read.)
        std::vector<MessageList> partFound(std::size_t(parts - 1));
        std::vector<std::thread> helpers;
        helpers.reserve(std::size_t(parts - 1));
        const auto boundary = [&](qsizetype part) { return searched * part / parts; };
        for (qsizetype part = 1; part < parts; ++part) {
            helpers.emplace_back([&, part] {
                partFound[std::size_t(part - 1)] =
                    matchesAt(messages_, positions, boundary(part), boundary(part + 1), loweredQuery, fast);
            });
        }
        found = matchesAt(messages_, positions, 0, boundary(1), loweredQuery, fast);
        for (std::thread &helper : helpers) helper.join();
        for (const MessageList &more : partFound) found.append(more);
    }
    // Only now, so that making them does not slow this search down.
    if (signaturesWanted) index_.prepare(unsignedMessages());
    return found;
}
