#pragma once

// The controller's storage on the real stores: the saved-state store for
// restore and save, the credential store for deleting a password, and the
// cache-file checks for a newly chosen directory.

#include "controller/mailbox_storage.h"

#include <memory>

class CredentialStore;
class SavedStateStore;

class SavedStateMailboxStorage : public MailboxStorage {
public:
    SavedStateMailboxStorage(std::shared_ptr<SavedStateStore> savedState,
                             std::shared_ptr<CredentialStore> credentials);

    QCoro::Task<RestoredState> restore() override;
    QCoro::Task<void> persist(SavedState snapshot) override;
    QCoro::Task<void> persistSnapshot(MailboxSnapshot snapshot) override;
    QCoro::Task<void> deletePassword(QString account) override;
    QCoro::Task<bool> saveCacheDirectoryAccess(QString directory) override;
    QCoro::Task<bool> isCacheDirectoryWritable(QString directory) override;
    QCoro::Task<std::optional<QString>> readPreference(QString key) override;
    QCoro::Task<bool> writePreference(QString key, QString value) override;

private:
    std::shared_ptr<SavedStateStore> m_savedState;
    std::shared_ptr<CredentialStore> m_credentials;
};
