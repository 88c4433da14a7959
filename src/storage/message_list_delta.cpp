/*
 * Works out which messages to drop and which to insert to turn one list into another, and replays
 * such a change on a list. The diff looks up old messages by the identity of their raw body,
 * confirms a pair by stored content, and keeps the longest set of pairs whose old positions rise.
 * Whatever is left becomes a removal or an insertion. Both position lists come out ascending, and
 * the apply step checks this before merging with one cursor for each.
 */
#include "storage/message_list_delta.h"

#include "storage/stored_message_identity.h"

#include <QHash>

#include <algorithm>

namespace {

// How many candidates with one source buffer are tried before a message is
// taken for a new one (many messages may share an empty source).
constexpr qsizetype maxCandidates = 32;

// Of `oldIndex` (old position per new position, -1 for unmatched), the
// positions of a longest strictly increasing subsequence.
QList<bool> longestOrderedRun(const QList<qsizetype> &oldIndex)
{
    const qsizetype n = oldIndex.size();
    QList<qsizetype> tailAt;         // new position ending the best run of each length
    QList<qsizetype> before(n, -1);  // predecessor in that run
    for (qsizetype j = 0; j < n; ++j) {
        const qsizetype value = oldIndex.at(j);
        if (value < 0)
            continue;
        // Old positions at tailAt rise with run length, so a binary search finds the run this
        // value extends. For old positions 2, 0, 1, the 0 replaces the 2 as the end of length one,
        // then the 1 extends it, and new positions 1 and 2 are kept.
        const auto it = std::lower_bound(tailAt.begin(), tailAt.end(), value,
                                         [&](qsizetype at, qsizetype v) { return oldIndex.at(at) < v; });
        const qsizetype length = it - tailAt.begin();
        if (length > 0)
            before[j] = tailAt.at(length - 1);
        if (it == tailAt.end())
            tailAt.append(j);
        else
            *it = j;
    }
    QList<bool> kept(n, false);
    // Predecessors link a run backwards, so the walk starts at its end; -1 stops it, also when
    // nothing matched.
    for (qsizetype j = tailAt.isEmpty() ? -1 : tailAt.last(); j >= 0; j = before.at(j))
        kept[j] = true;
    return kept;
}

} // namespace

MessageListDelta diffMessageLists(qsizetype oldSize, const MessageAt &oldAt, qsizetype newSize,
                                  const MessageAt &newAt)
{
    QHash<const void *, QList<qsizetype>> bySource;
    bySource.reserve(oldSize);
    // Positions are added in ascending order, so equal messages pair up in their old order.
    for (qsizetype i = 0; i < oldSize; ++i)
        bySource[oldAt(i).rawBody.identity()].append(i);

    QList<bool> used(oldSize, false);
    QList<qsizetype> oldIndex(newSize, -1);
    for (qsizetype j = 0; j < newSize; ++j) {
        const MailMessage &message = newAt(j);
        const auto it = bySource.find(message.rawBody.identity());
        if (it == bySource.end())
            continue;
        QList<qsizetype> &candidates = it.value();
        qsizetype tried = 0;
        // Giving up at the limit only enlarges the delta: the message counts as inserted and its
        // old copy as removed.
        for (qsizetype c = 0; c < candidates.size() && tried < maxCandidates; ++c) {
            const qsizetype i = candidates.at(c);
            if (used.at(i))
                continue;
            ++tried;
            if (sameStoredMessage(oldAt(i), message)) {
                used[i] = true;
                oldIndex[j] = i;
                // Drop the used ones in front, so a long run of equal sources stays cheap.
                if (c == 0)
                    candidates.removeFirst();
                break;
            }
        }
    }

    // A matched message that moved out of order is both removed and inserted: A B becoming B A
    // gives removed 1 and insertedAt 0.
    const QList<bool> kept = longestOrderedRun(oldIndex);
    QList<bool> oldKept(oldSize, false);
    MessageListDelta delta;
    delta.newSize = newSize;
    for (qsizetype j = 0; j < newSize; ++j) {
        if (kept.at(j))
            oldKept[oldIndex.at(j)] = true;
        else
            delta.insertedAt.append(j);
    }
    for (qsizetype i = 0; i < oldSize; ++i) {
        if (!oldKept.at(i))
            delta.removed.append(i);
    }
    return delta;
}

bool applyMessageListDelta(QList<MailMessage> &list, const MessageListDelta &delta, QList<MailMessage> inserted)
{
    const qsizetype oldSize = list.size();
    // Together with the range and order checks below, this count keeps the merge within the old
    // list.
    if (inserted.size() != delta.insertedAt.size() || delta.newSize < 0
        || delta.newSize != oldSize - delta.removed.size() + delta.insertedAt.size())
        return false;
    for (qsizetype k = 0; k < delta.removed.size(); ++k) {
        const qsizetype at = delta.removed.at(k);
        if (at < 0 || at >= oldSize || (k > 0 && at <= delta.removed.at(k - 1)))
            return false;
    }
    for (qsizetype k = 0; k < delta.insertedAt.size(); ++k) {
        const qsizetype at = delta.insertedAt.at(k);
        if (at < 0 || at >= delta.newSize || (k > 0 && at <= delta.insertedAt.at(k - 1)))
            return false;
    }

    QList<MailMessage> result;
    result.reserve(delta.newSize);
    qsizetype nextRemoved = 0;
    qsizetype nextInserted = 0;
    qsizetype oldPos = 0;
    for (qsizetype j = 0; j < delta.newSize; ++j) {
        if (nextInserted < delta.insertedAt.size() && delta.insertedAt.at(nextInserted) == j) {
            result.append(std::move(inserted[nextInserted++]));
            continue;
        }
        // Removed entries are skipped just before a kept one is copied; those at the end are
        // simply never reached.
        while (nextRemoved < delta.removed.size() && delta.removed.at(nextRemoved) == oldPos) {
            ++nextRemoved;
            ++oldPos;
        }
        result.append(list.at(oldPos++));
    }
    list = std::move(result);
    return true;
}
