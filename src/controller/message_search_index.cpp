#include "controller/message_search_index.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

struct Entry {
    // Weak, so that the index keeps no record alive; it still keeps the
    // record's control block, so a later record at the same address is told
    // apart by its owner.
    std::weak_ptr<const MailMessage> record;
    PairSignature signature;
};

bool isRecordOf(const Entry &entry, const MessageRef &message)
{
    return !entry.record.owner_before(message) && !message.owner_before(entry.record);
}

// Records are looked up and signed this many at a time, so that the
// preparing thread never holds the lock for long.
constexpr qsizetype chunkSize = 1024;

} // namespace

struct MessageSearchIndex::State {
    mutable std::shared_mutex mutex;
    std::unordered_map<const MailMessage *, Entry> entries;
    std::size_t sweepAbove = 4096;
    std::atomic<quint64> generation = 0;

    mutable std::mutex workMutex;
    mutable std::condition_variable workDone;
    std::optional<MessageList> pending;
    bool working = false;

    bool knows(const MessageRef &message) const
    {
        const auto it = entries.find(message.get());
        return it != entries.end() && isRecordOf(it->second, message);
    }

    void addMissing(const MessageList &messages)
    {
        for (qsizetype from = 0; from < messages.size(); from += chunkSize) {
            const qsizetype to = std::min(messages.size(), from + chunkSize);
            std::vector<qsizetype> missing;
            {
                std::shared_lock lock(mutex);
                for (qsizetype i = from; i < to; ++i) {
                    if (!knows(messages[i])) missing.push_back(i);
                }
            }
            if (missing.empty()) continue;
            std::vector<PairSignature> made;
            made.reserve(missing.size());
            for (const qsizetype i : missing) made.push_back(signatureOf(*messages[i]));
            std::unique_lock lock(mutex);
            for (std::size_t k = 0; k < missing.size(); ++k) {
                const MessageRef &message = messages[missing[k]];
                entries.insert_or_assign(message.get(), Entry{message, made[k]});
            }
            ++generation;
            sweepIfGrown();
        }
    }

    // Drops the entries of records gone once the table has doubled since the
    // last sweep (so each sweep's cost is paid for by the insertions before).
    void sweepIfGrown()
    {
        if (entries.size() <= sweepAbove) return;
        std::erase_if(entries, [](const auto &item) { return item.second.record.expired(); });
        sweepAbove = std::max<std::size_t>(4096, 2 * entries.size());
    }

    static void work(const std::shared_ptr<State> &state)
    {
        for (;;) {
            MessageList messages;
            {
                std::lock_guard lock(state->workMutex);
                if (!state->pending) {
                    state->working = false;
                    state->workDone.notify_all();
                    return;
                }
                messages = std::move(*state->pending);
                state->pending.reset();
            }
            state->addMissing(messages);
        }
    }
};

MessageSearchIndex::MessageSearchIndex() : state_(std::make_shared<State>()) {}

MessageSearchIndex &MessageSearchIndex::shared()
{
    // Never destroyed: its thread may still be at work when the program ends.
    static auto *index = new MessageSearchIndex;
    return *index;
}

PairSignature MessageSearchIndex::signatureOf(const MailMessage &message)
{
    // As the filter compares: Latin-1 text by the Latin-1 lower case of each
    // character, other text by its toLower() (which may differ in length).
    PairSignatureBuilder builder;
    const auto add = [&](const QString &field) {
        if (!builder.addLatin1Lowered(field)) builder.addText(field.toLower());
    };
    const auto addPacked = [&](const PackedText &field) {
        if (field.isPacked())
            builder.addLatin1Lowered(field.latin1());
        else
            add(field.toString());
    };
    add(message.sender);
    add(message.senderEmail);
    add(message.subject);
    add(message.preview);
    addPacked(message.body);
    for (const QString &name : message.attachmentNames) add(name);
    return builder.finish();
}

void MessageSearchIndex::lookUp(const MessageList &messages, std::vector<qsizetype> &positions,
                                std::vector<PairSignature> &signatures) const
{
    std::shared_lock lock(state_->mutex);
    const auto &entries = state_->entries;
    std::erase_if(positions, [&](qsizetype i) {
        const MessageRef &message = messages[i];
        const auto it = entries.find(message.get());
        if (it == entries.end() || !isRecordOf(it->second, message)) return false;
        signatures[std::size_t(i)] = it->second.signature;
        return true;
    });
}

quint64 MessageSearchIndex::generation() const
{
    return state_->generation.load();
}

void MessageSearchIndex::prepare(MessageList messages)
{
    {
        std::lock_guard lock(state_->workMutex);
        state_->pending = std::move(messages);
        if (state_->working) return;
        state_->working = true;
    }
    try {
        std::thread(&State::work, state_).detach();
    } catch (const std::system_error &) {
        // No thread to be had: the signatures wait for a later call.
        std::lock_guard lock(state_->workMutex);
        state_->pending.reset();
        state_->working = false;
        state_->workDone.notify_all();
    }
}

void MessageSearchIndex::addMissing(const MessageList &messages)
{
    state_->addMissing(messages);
}

void MessageSearchIndex::waitUntilPrepared() const
{
    std::unique_lock lock(state_->workMutex);
    state_->workDone.wait(lock, [&] { return !state_->working; });
}

qsizetype MessageSearchIndex::size() const
{
    std::shared_lock lock(state_->mutex);
    return qsizetype(state_->entries.size());
}
