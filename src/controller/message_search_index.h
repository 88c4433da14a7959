#pragma once

// Pair signatures (text/pair_signature.h) of the searched texts of message
// records, kept by record identity, so that a filter reads the texts of only
// the records whose signature covers the query. Records are immutable, so a
// signature stays true for its record; a changed message is a new record and
// gets its own. Signatures are made off the user-interface thread (prepare);
// records without one yet are simply searched in full.

#include "screen_interface/message_ref.h"
#include "text/pair_signature.h"

#include <QList>

#include <memory>
#include <vector>

class MessageSearchIndex {
public:
    MessageSearchIndex();

    // The index the application's filters share.
    static MessageSearchIndex &shared();

    // The pairs of the searched fields (sender, address, subject, preview,
    // body, attachment names), each lower-cased exactly as the filter
    // compares it, no pair spanning two fields.
    static PairSignature signatureOf(const MailMessage &message);

    // Looks up the messages at `positions` (of `messages`): sets the
    // signature at the same position of `signatures` for each the index has
    // one for, and leaves in `positions` only those it has none for.
    void lookUp(const MessageList &messages, std::vector<qsizetype> &positions,
                std::vector<PairSignature> &signatures) const;
    // Changes whenever signatures are added.
    quint64 generation() const;

    // Makes the missing signatures of `messages` on a thread of the index's
    // own; a list still waiting there is replaced by the newer one.
    void prepare(MessageList messages);
    // Makes them on the calling thread.
    void addMissing(const MessageList &messages);
    // Waits until the lists handed to prepare are done.
    void waitUntilPrepared() const;

    // How many records have a signature kept (records gone included, until
    // they are swept out).
    qsizetype size() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};
