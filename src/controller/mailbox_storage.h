#pragma once

// Where the controller's saved data goes: the preferences, the cache file and
// the credential store. The controller hands over a snapshot to save and gets
// back the restored state; the step sequences live behind this interface
// (saved_state_mailbox_storage.h puts the saved-state store, the credential
// store and the cache-directory checks behind it).

#include "storage/saved_state.h"

#include <QCoro/QCoroTask>
#include <QString>

// The controller's snapshot as it hands it over: the saved state without its
// message lists, and the lists as the controller holds them (shared records),
// so that taking it costs nothing per message.
struct MailboxSnapshot {
    SavedState state;  // accountMessages and messages left empty
    SharedMessageLists lists;

    // The same snapshot as one SavedState (every record copied).
    SavedState toSavedState() const;
};

class MailboxStorage {
public:
    virtual ~MailboxStorage() = default;

    virtual QCoro::Task<RestoredState> restore() = 0;
    // Saves run one after another; completes once a save holding this
    // snapshot (or a newer one) has finished.
    virtual QCoro::Task<void> persist(SavedState snapshot) = 0;
    // What the controller calls: by default persist(snapshot.toSavedState()).
    virtual QCoro::Task<void> persistSnapshot(MailboxSnapshot snapshot);

    // The credential store's entry of one account.
    virtual QCoro::Task<void> deletePassword(QString account) = 0;

    // Remembers access to a chosen cache directory; false when refused.
    virtual QCoro::Task<bool> saveCacheDirectoryAccess(QString directory) = 0;
    virtual QCoro::Task<bool> isCacheDirectoryWritable(QString directory) = 0;

    // A string preference outside the snapshot ("tavri." keys). By default
    // nothing is kept: reads answer none, writes succeed.
    virtual QCoro::Task<std::optional<QString>> readPreference(QString key);
    virtual QCoro::Task<bool> writePreference(QString key, QString value);
};
