/*
 * Turns each save into a journal record of what changed, and sets the journal up again after a
 * fold or a restore. appendToJournal compares a snapshot with the lists, preferences and markers
 * held in JournalState, writes the difference, and makes that snapshot the reference for the next
 * one. When a fold is needed, prepareJournalForFold belongs before it and startJournal after it,
 * since startJournal takes the identity of the file the fold wrote. replayJournal walks the same
 * records at a restore and leaves JournalState matching the lists it hands back. An empty base is
 * the common signal that nothing may be appended until a fold has run.
 */
#include "storage/saved_state_worker.h"

#include "storage/cache_file.h"
#include "storage/cache_file_literal.h"
#include "storage/stored_message.h"

#include <QDebug>

#include <algorithm>

namespace savedstate {

namespace {

using namespace statejournal;

void logJournalFailure(const QString &error)
{
    qWarning().noquote() << QStringLiteral("Tavri cache write failed: ") + error;
}

// An unset directory and one of blanks both give an empty string, which samePlace and startJournal
// take to mean that the message cache lives in the preferences.
QString snapshotDirectory(const SavedState &state)
{
    return state.cacheDirectory.value_or(QString()).trimmed();
}

// Whether the snapshot is saved in the same place as the journal's base.
bool samePlace(const JournalBase &base, const QString &directory)
{
    // Moving the cache to another directory, or in or out of the preferences, makes this false and
    // so forces a fold.
    return base.kind == BaseKind::cacheFile ? directory == base.directory : directory.isEmpty();
}

qint64 foldLimit(const JournalState &j)
{
    // With the default 256 MiB and factor 2, a 10 MiB base gives a limit of 256 MiB and a 200 MiB
    // base one of 400 MiB.
    return std::max(j.foldBytes, j.foldFactor * j.baseSize);
}

QMap<QString, ListToWrite> plainLists(const AccountMessageLists &lists)
{
    QMap<QString, ListToWrite> out;
    for (auto it = lists.cbegin(); it != lists.cend(); ++it)
        out.insert(it.key(), ListToWrite(it.value()));
    return out;
}

} // namespace

QString journalPathFor(const QString &preferencesPath)
{
    return preferencesPath + QStringLiteral(".journal");
}

JournalPreferences journalPreferencesOf(const SavedState &state)
{
    // The settings are held as encoded text, so appendRecord can detect a change by plain
    // comparison.
    return JournalPreferences{state.accounts, state.activeAccount, encodeAccountSettings(state.accountSettings),
                              syncPeriodName(state.syncPeriod)};
}

namespace {

// The snapshot's changes as one record; false when they could not be written.
bool appendRecord(JournalState &j, const std::shared_ptr<const SaveSnapshot> &snapshot)
{
    // Everything is encoded before the first byte is written, so a message that cannot be read
    // leaves both the journal and JournalState as they were.
    QMap<QString, MessageListDelta> deltas;
    QMap<QString, QByteArrayList> inserted;
    QStringList dropped;
    try {
        for (auto it = snapshot->accountMessages.cbegin(); it != snapshot->accountMessages.cend(); ++it) {
            const auto known = j.lists.constFind(it.key());
            const ListToWrite before = known == j.lists.cend() ? ListToWrite() : known.value();
            const ListToWrite &after = it.value();
            // The accessors let a plain list be compared with a shared one without converting
            // either. The positions in insertedAt index the new list.
            MessageListDelta delta = diffMessageLists(
                before.size(), [&](qsizetype i) -> const MailMessage & { return before.at(i); }, after.size(),
                [&](qsizetype i) -> const MailMessage & { return after.at(i); });
            // An account not known before is recorded even when its list is empty: replay then
            // creates its entry through next[it.key()]. Skipping it would lose the account.
            if (delta.isEmpty() && known != j.lists.cend())
                continue;
            QByteArrayList &json = inserted[it.key()];
            for (const qsizetype at : delta.insertedAt)
                json.append(storedMessageJson(after.at(at)));
            deltas.insert(it.key(), std::move(delta));
        }
    } catch (const UnreadableDeferredText &) {
        return false;  // the fold reports it
    }
    // Accounts the reference has and the snapshot lacks must be named, because a missing delta
    // means "unchanged" at replay.
    for (auto it = j.lists.cbegin(); it != j.lists.cend(); ++it) {
        if (!snapshot->accountMessages.contains(it.key()))
            dropped.append(it.key());
    }

    const JournalPreferences preferences = journalPreferencesOf(snapshot->state);
    const QString markers = encodeAccountUidSets(snapshot->state.locallyDeletedUids);
    // A new journal starts with every value, so that it never depends on the
    // preferences file being as new as it.
    const bool fresh = !j.writer;
    // After a replay that found no preferences or markers the held values are empty optionals,
    // which differ from any real value, so the next record carries them.
    const bool preferencesChanged = fresh || j.preferences != preferences;
    const bool markersChanged = fresh || j.markers != markers;

    // Nothing differs, so no record is written, but the snapshot still becomes the newest one. A
    // fresh journal never takes this path.
    if (!fresh && deltas.isEmpty() && dropped.isEmpty() && !preferencesChanged && !markersChanged) {
        j.last = snapshot;
        j.lists = snapshot->accountMessages;
        return true;
    }
    const QByteArray record = encodeChange(preferencesChanged ? std::optional(preferences) : std::nullopt,
                                           markersChanged ? std::optional(markers) : std::nullopt, deltas,
                                           inserted, dropped);
    QString error;
    if (fresh) {
        // Needs j.base to be set, which both callers check. The header and the first record reach
        // the file together, so there is no journal with a header alone.
        j.writer = JournalWriter::create(j.path, encodeBase(*j.base), {record}, error);
        if (!j.writer) {
            logJournalFailure(error);
            // Without a base appendToJournal refuses every later snapshot until startJournal sets
            // a new one.
            j.base.reset();
            return false;
        }
    } else if (!j.writer->append(record, error)) {
        logJournalFailure(error);
        j.base.reset();
        return false;
    }
    // The reference moves on only after the record was written. Moving it earlier would leave a
    // failed change out of every later difference.
    j.lists = snapshot->accountMessages;
    j.preferences = preferences;
    j.markers = markers;
    j.last = snapshot;
    j.hasChanges = true;
    return true;
}

} // namespace

bool appendToJournal(WorkerState &w, const std::shared_ptr<const SaveSnapshot> &snapshot)
{
    JournalState &j = w.journal;
    // A foldBytes of zero or less turns appending off. A pending keepUnreadableIn also asks for a
    // fold.
    if (j.foldBytes <= 0 || !j.base || w.keepUnreadableIn || !samePlace(*j.base, snapshotDirectory(snapshot->state)))
        return false;
    // The size is checked before the append, so one record may carry the journal past the limit;
    // the save after it folds.
    if (j.writer && j.writer->recordBytes() > foldLimit(j))
        return false;
    return appendRecord(j, snapshot);
}

void prepareJournalForFold(WorkerState &w, const std::shared_ptr<const SaveSnapshot> &snapshot)
{
    JournalState &j = w.journal;
    if (j.writer && j.base) {
        // The whole save goes to the journal first: a crash anywhere in the
        // fold then finds it there, or in the files the fold wrote.
        appendRecord(j, snapshot);
        return;
    }
    // A journal this store is not appending to builds on files the fold is
    // about to replace: it goes first.
    if (!j.writer)
        dropJournal(w);
}

// Must run once the fold's files are in place: the identity taken here is what replayJournal later
// compares with the file it read.
void startJournal(WorkerState &w, const std::shared_ptr<const SaveSnapshot> &snapshot, bool cacheWritten)
{
    JournalState &j = w.journal;
    const QString directory = snapshotDirectory(snapshot->state);
    JournalBase base;
    std::optional<FileIdentity> identity;
    if (cacheWritten) {
        base.kind = BaseKind::cacheFile;
        base.directory = directory;
        identity = identityOf(accountMessageCacheFile(directory));
    } else if (directory.isEmpty()) {
        base.kind = BaseKind::preferences;
        identity = identityOf(w.preferencesPath);
    }
    // Also reached when the base file could not be examined.
    if (!identity) {
        // The cache stayed in the preferences although a directory is set:
        // a restore reads the file first, so no journal can build on it.
        dropJournal(w);
        return;
    }
    base.identity = *identity;
    const JournalPreferences preferences = journalPreferencesOf(snapshot->state);
    const QString markers = encodeAccountUidSets(snapshot->state.locallyDeletedUids);
    QString error;
    // The lists are already in the base, so the first record holds only the preferences and
    // markers, with no deltas.
    j.writer = JournalWriter::create(j.path, encodeBase(base), {encodeChange(preferences, markers, {}, {}, {})},
                                     error);
    if (!j.writer) {
        logJournalFailure(error);
        dropJournal(w);
        return;
    }
    j.base = base;
    j.baseSize = identity->size;
    // The first record only repeats what the fold saved, so closing the store has nothing to fold
    // in.
    j.hasChanges = false;
    j.lists = snapshot->accountMessages;
    j.preferences = preferences;
    j.markers = markers;
    j.last = snapshot;
}

// The memory side is cleared first, so even if the file cannot be removed no later save appends to
// it.
void dropJournal(WorkerState &w)
{
    JournalState &j = w.journal;
    j.writer.reset();
    j.base.reset();
    j.lists.clear();
    j.preferences.reset();
    j.markers.reset();
    if (!removeJournal(j.path))
        logJournalFailure(QStringLiteral("cannot remove %1").arg(j.path));
}

JournalReplay replayJournal(WorkerState &w, const std::optional<JournalBase> &base, AccountMessageLists &lists)
{
    JournalState &j = w.journal;
    JournalReplay replay;
    // Any earlier writer is closed before the file is read and perhaps cut back.
    j.writer.reset();
    j.base = base;
    j.baseSize = base ? base->identity.size : 0;
    j.hasChanges = false;

    const std::optional<QByteArray> bytes = readJournalBytes(j.path);
    if (!bytes) {
        // Base stays set but there is no writer, so the next save creates a journal whose
        // differences are taken against these lists.
        j.lists = plainLists(lists);
        return replay;
    }
    const ReadFrames frames = readFrames(*bytes);
    const std::optional<JournalBase> header = frames.payloads.isEmpty() ? std::nullopt : decodeBase(frames.payloads.first());
    if (!header) {
        // Nothing readable: the next save starts a new journal.
        j.lists = plainLists(lists);
        return replay;
    }
    // The directory is compared only for a cache file. Any difference in identity means the base
    // was rewritten after this journal began, and its deltas would no longer fit.
    const bool builds = base && header->kind == base->kind && header->identity == base->identity
                        && (header->kind == BaseKind::preferences || header->directory == base->directory);

    AccountMessageLists working = lists;
    const qint64 headerLength = JournalWriter::framedSize(frames.payloads.first().size());
    qint64 validLength = headerLength;
    // Record 0 is the header, so changes start at 1. Reading ends at the first record that does
    // not decode.
    for (qsizetype r = 1; r < frames.payloads.size(); ++r) {
        std::optional<JournalChange> change = decodeChange(frames.payloads.at(r));
        if (!change)
            break;
        if (builds) {
            // Each record is applied to a copy that replaces `working` only if all its deltas fit.
            AccountMessageLists next = working;
            bool fits = true;
            for (const QString &account : std::as_const(change->dropped))
                next.remove(account);
            for (auto it = change->deltas.cbegin(); it != change->deltas.cend() && fits; ++it)
                fits = applyMessageListDelta(next[it.key()], it.value(), change->inserted.take(it.key()));
            // Leaving before validLength grows also keeps this record's preferences out, and
            // reopen then cuts it from the file.
            if (!fits)
                break;  // never half applied: this record and the rest are left out
            working = std::move(next);
            // A first record with preferences alone does not count as a change, matching what
            // startJournal writes. A first record with deltas, as appendRecord may create, does.
            j.hasChanges = j.hasChanges || r > 1 || !change->deltas.isEmpty() || !change->dropped.isEmpty();
        }
        // Records hold these values only when they changed, so the last one seen wins. They are
        // taken even when the lists do not build on the base.
        if (change->preferences)
            replay.preferences = change->preferences;
        if (change->markers)
            replay.markers = change->markers;
        // For a header frame of 60 bytes and accepted records of 100 and 40, validLength ends at
        // 200, where the next append goes.
        validLength += JournalWriter::framedSize(frames.payloads.at(r).size());
    }

    if (builds) {
        lists = std::move(working);
        replay.listsApplied = true;
        QString error;
        j.writer = JournalWriter::reopen(j.path, validLength, headerLength, error);
        if (!j.writer) {
            logJournalFailure(error);
            j.base.reset();  // the next save folds
        }
        // These become the reference for the next difference, so they must be exactly what the
        // kept records give.
        j.preferences = replay.preferences;
        j.markers = replay.markers;
    }
    // Otherwise the journal was left by a fold that wrote its base anew: the
    // next save starts a new one, with every preference value.
    j.lists = plainLists(lists);
    return replay;
}

} // namespace savedstate
