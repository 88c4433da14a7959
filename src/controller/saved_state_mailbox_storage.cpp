/*
 * Forwards each storage request to the saved-state store, the credential store or the cache-file
 * functions, and hands back their result through a coroutine. The two store pointers are the only
 * state, and no request changes them. Overlapping calls are not queued here.
 */
#include "controller/saved_state_mailbox_storage.h"

#include "storage/cache_file.h"
#include "storage/secure_credential_store.h"

SavedStateMailboxStorage::SavedStateMailboxStorage(std::shared_ptr<SavedStateStore> savedState,
                                                   std::shared_ptr<CredentialStore> credentials)
    : m_savedState(std::move(savedState)), m_credentials(std::move(credentials))
{
}

// Each task keeps its store alive through its own copy of the pointer, so a
// save started by a controller that is going away still finishes.

QCoro::Task<RestoredState> SavedStateMailboxStorage::restore()
{
    // A QCoro task starts running when it is called, so this copy is made before the caller gets
    // the task back; it then lives in the coroutine frame until the store has answered.
    const std::shared_ptr<SavedStateStore> store = m_savedState;
    co_return co_await store->restore();
}

QCoro::Task<void> SavedStateMailboxStorage::persist(SavedState snapshot)
{
    const std::shared_ptr<SavedStateStore> store = m_savedState;
    co_await store->persist(std::move(snapshot));
}

QCoro::Task<void> SavedStateMailboxStorage::persistSnapshot(MailboxSnapshot snapshot)
{
    const std::shared_ptr<SavedStateStore> store = m_savedState;
    // State and lists reach the store in one call, whereas persist hands over the state alone.
    QCoro::Task<void> saving = store->persist(std::move(snapshot.state), std::move(snapshot.lists));
    co_await std::move(saving);
}

QCoro::Task<void> SavedStateMailboxStorage::deletePassword(QString account)
{
    const std::shared_ptr<CredentialStore> credentials = m_credentials;
    co_await credentials->deletePassword(std::move(account));
}

QCoro::Task<bool> SavedStateMailboxStorage::saveCacheDirectoryAccess(QString directory)
{
    // The leading :: picks the free function; without it the name would find this member, which
    // would call itself without end.
    co_return co_await ::saveCacheDirectoryAccess(std::move(directory));
}

QCoro::Task<bool> SavedStateMailboxStorage::isCacheDirectoryWritable(QString directory)
{
    co_return co_await ::isCacheDirectoryWritable(std::move(directory));
}

QCoro::Task<std::optional<QString>> SavedStateMailboxStorage::readPreference(QString key)
{
    const std::shared_ptr<SavedStateStore> store = m_savedState;
    QCoro::Task<std::optional<QString>> read = store->readPreference(std::move(key));
    co_return co_await std::move(read);
}

QCoro::Task<bool> SavedStateMailboxStorage::writePreference(QString key, QString value)
{
    const std::shared_ptr<SavedStateStore> store = m_savedState;
    QCoro::Task<bool> written = store->writePreference(std::move(key), std::move(value));
    co_return co_await std::move(written);
}
