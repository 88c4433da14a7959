#pragma once

// What survives a restart: accounts, settings, sync window, removed-in-app
// markers and message lists in the preferences and the cache file, passwords in
// the credential store. SavedStateStore writes a plain snapshot of the
// controller's state and reads it back, carrying forward data of older versions.

#include "storage/cache_file.h"
#include "records/mail_records.h"
#include "storage/saved_state_codec.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class CredentialStore;

namespace PreferenceKeys {
inline const QString configuredAccounts = QStringLiteral("tavri.configuredAccounts");
inline const QString activeAccount = QStringLiteral("tavri.activeAccount");
inline const QString accountSettings = QStringLiteral("tavri.accountSettings");
inline const QString syncPeriod = QStringLiteral("tavri.syncPeriod");
inline const QString syncPeriodVersion = QStringLiteral("tavri.syncPeriodVersion");
inline const QString locallyDeletedUids = QStringLiteral("tavri.locallyDeletedUids");
inline const QString accountMessages = QStringLiteral("tavri.accountMessages");
inline const QString cacheDirectory = QStringLiteral("tavri.cacheDirectory");
inline const QString cachedMessages = QStringLiteral("tavri.cachedMessages");
inline const QString olderAccountPasswords = QStringLiteral("tavri.accountPasswords");
inline const QString olderAccountPassword = QStringLiteral("tavri.accountPassword");
inline const QString themeMode = QStringLiteral("tavri.themeMode");
} // namespace PreferenceKeys

inline constexpr int currentSyncPeriodVersion = 2;

// Everything the controller persists. Maps are keyed by account keys.
struct SavedState {
    QStringList accounts;                    // as entered, in order
    std::optional<QString> activeAccount;    // spelled as in accounts
    AccountPasswords passwords;
    AccountSettingsMap accountSettings;
    AccountMessageLists accountMessages;
    AccountMarkerSets locallyDeletedUids;    // "mailbox|uid" markers
    QList<MailMessage> messages;             // the active account's working list
    std::optional<QString> cacheDirectory;
    MailSyncPeriod syncPeriod = MailSyncPeriod::lastWeek;
};

// Message lists whose records are shared with their owner (the controller
// keeps its messages this way): a save takes them without copying a record.
using SharedMailMessages = QList<std::shared_ptr<const MailMessage>>;
struct SharedMessageLists {
    QMap<QString, SharedMailMessages> accountMessages;  // by account key
    SharedMailMessages messages;                        // the active account's working list
};

struct RestoredState {
    SavedState state;  // messages = the active account's list; cacheDirectory as saved
    // The older single message list was present: the caller should save once so
    // that every key is rewritten in the current form.
    bool rewriteRequested = false;
};

struct SavedStateStoreOptions {
    QString preferencesPath;  // the JSON preferences file (see defaultPreferencesPath)
    std::chrono::milliseconds cacheReadLimit = defaultCacheReadLimit;
    // How the cache file's bytes reach the disk; tests replace it to simulate
    // a full disk. Empty: plain writes.
    cachefile::PieceWriter cacheWriter;
    // Changes since the message cache was last written whole are kept in a
    // journal beside the preferences file; once its records outgrow this
    // many bytes (or journalFoldFactor times the cache they build on), the next save writes
    // everything whole again. The store writes everything whole when it
    // closes. Zero or less: every save writes everything whole.
    qint64 journalFoldBytes = 256ll << 20;
    qint64 journalFoldFactor = 2;
    // False leaves the files as a process killed after its last save leaves
    // them (for the tests of what a restart then finds).
    bool foldWhenClosing = true;
};

class SavedStateStore {
public:
    SavedStateStore(SavedStateStoreOptions options, std::shared_ptr<CredentialStore> credentials);
    ~SavedStateStore();
    SavedStateStore(const SavedStateStore &) = delete;
    SavedStateStore &operator=(const SavedStateStore &) = delete;

    // Writes the whole snapshot. Saves are serialised: a call made while one
    // runs waits, and queued snapshots are coalesced into the newest, so an
    // older snapshot never replaces a newer one. Completes once a save holding
    // this snapshot (or a newer one) has finished.
    QCoro::Task<void> persist(SavedState snapshot);
    // The same with the message lists given as shared records (those of
    // `snapshot` are ignored): what is written is exactly what persist writes
    // for the same messages, but handing the lists over costs the caller's
    // thread nothing per message, and the lists are let go on the store's
    // worker thread.
    QCoro::Task<void> persist(SavedState snapshot, SharedMessageLists lists);

    // Reads everything back (never fails; empty stores give an empty state).
    QCoro::Task<RestoredState> restore();

    // A string preference outside the snapshot (the theme choice), read and
    // written in turn with the saves, on the same settings object. Reading
    // answers nothing when the value is absent; writing answers false when the
    // file could not be written.
    QCoro::Task<std::optional<QString>> readPreference(QString key);
    QCoro::Task<bool> writePreference(QString key, QString value);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};
