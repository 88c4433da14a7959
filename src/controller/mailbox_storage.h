#pragma once

// Where the controller's saved data goes: the preferences, the cache file and
// the credential store. The controller hands over a snapshot to save and gets
// back the restored state; the step sequences live behind this interface
// (saved_state_mailbox_storage.h adapts the saved-state store to it).

#include "records/mail_records.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Everything that is saved, copied when a save starts.
struct MailboxSnapshot {
    QStringList accounts;
    std::optional<QString> activeAccount;
    QHash<QString, TavriAccountSettings> accountSettings;
    MailSyncPeriod syncPeriod = MailSyncPeriod::lastWeek;
    QHash<QString, QSet<QString>> locallyDeletedUids;
    QHash<QString, QList<MailMessage>> accountMessages;
    std::optional<QString> cacheDirectory;
    QHash<QString, QString> passwords;
    QList<MailMessage> messages;  // the active account's list
};

// What a restore read back, already resolved: the active account found among
// the accounts (or the first), its messages, the older passwords moved.
struct RestoredMailboxState {
    QStringList accounts;
    std::optional<QString> activeAccount;
    std::optional<QString> cacheDirectory;  // as saved
    MailSyncPeriod syncPeriod = MailSyncPeriod::lastWeek;
    QHash<QString, QString> passwords;
    QHash<QString, TavriAccountSettings> accountSettings;
    QHash<QString, QList<MailMessage>> accountMessages;
    QHash<QString, QSet<QString>> locallyDeletedUids;
    QList<MailMessage> activeMessages;
    // The older single message list was found: saving once rewrites every
    // key in the current form.
    bool needsRewrite = false;
};

class MailboxStorage {
public:
    virtual ~MailboxStorage() = default;

    virtual QCoro::Task<RestoredMailboxState> restore() = 0;
    virtual QCoro::Task<void> persist(MailboxSnapshot snapshot) = 0;

    // The credential store's entry of one account.
    virtual QCoro::Task<void> deletePassword(QString account) = 0;

    // Remembers access to a chosen cache directory; false when refused.
    virtual QCoro::Task<bool> saveCacheDirectoryAccess(QString directory) = 0;
    virtual QCoro::Task<bool> isCacheDirectoryWritable(QString directory) = 0;
};
