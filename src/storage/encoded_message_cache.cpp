#include "storage/encoded_message_cache.h"

#include "storage/cache_file_literal.h"
#include "storage/stored_message.h"
#include "storage/stored_message_identity.h"


void EncodedMessageCache::beginRound()
{
    previous_ = std::move(current_);
    current_.clear();
    written_.clear();
}

void EncodedMessageCache::endRound()
{
    previous_.clear();
    written_.clear();
}

const EncodedMessageCache::Entry *EncodedMessageCache::find(const Table &table, const MailMessage &message)
{
    const auto it = table.constFind(message.rawBody.identity());
    if (it == table.cend())
        return nullptr;
    for (const Entry &entry : it.value()) {
        if (sameStoredMessage(entry.message, message))
            return &entry;
    }
    return nullptr;
}

const EncodedMessageCache::Entry *EncodedMessageCache::known(const MailMessage &message) const
{
    if (const Entry *entry = find(current_, message))
        return entry;
    return find(previous_, message);
}

void EncodedMessageCache::remember(Entry entry)
{
    // Many messages can share one source text (an empty or a fixed fallback
    // one); past a few, remembering them costs more than encoding them.
    QList<Entry> &bucket = current_[entry.message.rawBody.identity()];
    // A 17th message with the same source is left out and is encoded again when next asked for.
    if (bucket.size() < maxEntriesPerSource)
        bucket.append(std::move(entry));
}

QByteArray EncodedMessageCache::encode(const MailMessage &message)
{
    const Entry *inRound = find(current_, message);
    const Entry *entry = inRound ? inRound : find(previous_, message);
    // A null span means the entry holds the bytes themselves. One found in the previous round is
    // put into this one, or endRound would drop it.
    if (entry && entry->span.isNull()) {
        const QByteArray json = entry->json;
        if (!inRound)
            remember(*entry);
        return json;
    }
    QByteArray json;
    if (entry) {
        json.resize(entry->span.length);
        if (!entry->span.readInto(json.data()))
            json = storedMessageJson(message);
    } else {
        json = storedMessageJson(message);
    }
    // A span remembered this round stays the entry; otherwise the bytes are
    // kept, as the preferences hold them anyway.
    if (!inRound)
        remember(Entry{message, json, {}});
    return json;
}

void EncodedMessageCache::write(const MailMessage &message, cachefile::CacheFileWriter &out)
{
    Written placed{message, out.position(), 0, 0, {}};
    const Entry *entry = known(message);
    if (entry && !entry->span.isNull() && out.appendCopy(entry->span)) {
        placed.length = entry->span.length;
        placed.check = entry->span.check;
        placed.rawBody = entry->rawBody;
    } else {
        QByteArray json;
        // An entry whose span could not be copied has nothing in json, so only entries without a
        // span are used here; otherwise the message is encoded afresh.
        if (entry && entry->span.isNull()) {
            json = entry->json;
            placed.rawBody = entry->rawBody;
        } else {
            json = storedMessageJson(message, message.rawBody.isDeferred() ? &placed.rawBody : nullptr);
        }
        out.append(json);
        placed.length = json.size();
        placed.check = writtenBytesCheck(json);
    }
    written_.append(std::move(placed));
}

void EncodedMessageCache::commitWritten(const std::shared_ptr<const WrittenFile> &file)
{
    if (file) {
        for (Written &w : written_) {
            const auto *literal = dynamic_cast<const CacheFileLiteral *>(w.message.rawBody.deferredOctets().get());
            // The literal's place counts from the start of the message's JSON: with the JSON at
            // 1000 and the literal at 40, it lies at 1040 in the file.
            if (literal && w.rawBody.at >= 0)
                literal->moveTo({file, w.offset + w.rawBody.at, w.rawBody.length, w.rawBody.check});
            remember(Entry{std::move(w.message), {}, WrittenSpan{file, w.offset, w.length, w.check}, w.rawBody});
        }
    }
    written_.clear();
}

void EncodedMessageCache::discardWritten()
{
    written_.clear();
}

TextPiece EncodedMessageCache::piece(const MailMessage &message)
{
    // Only this round's entries give a span, so this has to follow commitWritten; before that,
    // encode brings the bytes into memory.
    if (const Entry *entry = find(current_, message); entry && !entry->span.isNull())
        return TextPiece(entry->span, [message] {
            // (Called while the preferences are written: nothing may escape.)
            try {
                return storedMessageJson(message);
            } catch (const UnreadableDeferredText &) {
                return QByteArrayLiteral("null");  // an element a reader skips
            }
        });
    return TextPiece(encode(message));
}
