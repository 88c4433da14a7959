#pragma once

// The saved-state store's worker side (used only from its single worker
// thread): the snapshot a save writes, the open preferences, the encoded
// messages kept between saves, and the journal of changes since the message
// cache was last written whole.
//
// A save that builds on the journal appends one record with what changed and
// leaves the preferences and the cache file alone. A fold writes everything
// whole, as a save always did, and starts a new journal on the file it wrote.
// Folds happen when the journal cannot be used (first save, new cache
// directory, a failed append), when it outgrows its bound, and when the store
// closes.

#include "storage/encoded_message_cache.h"
#include "storage/preferences.h"
#include "storage/saved_state.h"
#include "storage/state_journal_file.h"
#include "storage/state_journal_record.h"

#include <QMap>
#include <QSettings>

#include <memory>
#include <optional>

namespace savedstate {

// A message list as a save writes it: plain records, or records shared with
// the caller. Copies of either share the list's storage.
class ListToWrite {
public:
    ListToWrite() = default;
    explicit ListToWrite(QList<MailMessage> plain) : plain_(std::move(plain)) {}
    explicit ListToWrite(SharedMailMessages shared) : shared_(std::move(shared)), isShared_(true) {}

    qsizetype size() const { return isShared_ ? shared_.size() : plain_.size(); }
    const MailMessage &at(qsizetype i) const { return isShared_ ? *shared_.at(i) : plain_.at(i); }

private:
    QList<MailMessage> plain_;
    SharedMailMessages shared_;
    bool isShared_ = false;
};

// What one save writes: the snapshot without its message lists, and those
// (the active account's working list included in accountMessages).
struct SaveSnapshot {
    SavedState state;  // message lists left empty
    QMap<QString, ListToWrite> accountMessages;
    ListToWrite messages;
};

// What the journal builds on and what it holds so far.
struct JournalState {
    QString path;
    std::unique_ptr<statejournal::JournalWriter> writer;
    // Set while the lists below are exactly what the base and the journal
    // give: only then may a save append to it.
    std::optional<statejournal::JournalBase> base;
    QMap<QString, ListToWrite> lists;
    std::optional<statejournal::JournalPreferences> preferences;
    std::optional<QString> markers;
    // Whether records beyond the preference values of a new journal exist,
    // so that closing the store must fold them in.
    bool hasChanges = false;
    // The newest snapshot saved, for the fold when the store closes.
    std::shared_ptr<const SaveSnapshot> last;
    // The journal is folded once its records outgrow this many bytes, or
    // `foldFactor` times the base file.
    qint64 foldBytes = 256ll << 20;
    qint64 foldFactor = 2;
    qint64 baseSize = 0;
};

struct WorkerState {
    QString preferencesPath;
    cachefile::PieceWriter cacheWriter;
    std::unique_ptr<QSettings> settings;
    EncodedMessageCache encoded;
    // A cache directory whose unreadable cache file must be moved aside before
    // anything is written over it.
    std::optional<QString> keepUnreadableIn;
    JournalState journal;

    QSettings &prefs()
    {
        if (!settings)
            settings = openPreferences(preferencesPath);
        return *settings;
    }
};

// The journal's file beside the preferences file.
QString journalPathFor(const QString &preferencesPath);

// The preference values of a snapshot as the journal records them.
statejournal::JournalPreferences journalPreferencesOf(const SavedState &state);

// Appends the snapshot's changes to the journal; false when it must be
// folded instead (nothing was written then).
bool appendToJournal(WorkerState &w, const std::shared_ptr<const SaveSnapshot> &snapshot);

// After a fold wrote `snapshot` whole: a new journal on what it wrote.
// `cacheWritten` tells whether the message cache went to the cache file.
void startJournal(WorkerState &w, const std::shared_ptr<const SaveSnapshot> &snapshot, bool cacheWritten);

// Before a fold: the snapshot goes to the journal first when one is being
// appended to (so that a crash during the fold finds it whole, and a journal
// left behind is never older than the files the fold wrote); any other
// journal is removed.
void prepareJournalForFold(WorkerState &w, const std::shared_ptr<const SaveSnapshot> &snapshot);

// Ends the journal when the state is saved without one.
void dropJournal(WorkerState &w);

// The fold itself (saved_state.cpp): every key, the cache file and the list
// copy, as one whole save. `removeOlderPasswords` as the save decided.
void foldSnapshot(WorkerState &w, const std::shared_ptr<const SaveSnapshot> &snapshot, bool removeOlderPasswords);

// What a restore found in the journal, applied to what it read.
struct JournalReplay {
    std::optional<statejournal::JournalPreferences> preferences;
    std::optional<QString> markers;
    bool listsApplied = false;  // the message lists below are base + journal
};

// Reads the journal and applies it: the preference values always (they are
// never older than the preferences file), the list changes only when the
// journal builds on `base`, the file the lists were read from. Leaves the
// worker ready to append (or to fold at the next save).
JournalReplay replayJournal(WorkerState &w, const std::optional<statejournal::JournalBase> &base,
                            AccountMessageLists &lists);

} // namespace savedstate
