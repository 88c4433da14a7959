/*
 * Keeps the options and the shared credential store, while persist completes without storing
 * anything and restore yields a default RestoredState.
 */
#include "records/saved_state.h"
#include "records/secure_credential_store.h"

struct SavedStateStore::Impl {
    SavedStateStoreOptions options;
    std::shared_ptr<CredentialStore> credentials;
};
SavedStateStore::SavedStateStore(SavedStateStoreOptions options, std::shared_ptr<CredentialStore> credentials)
    : impl_(std::make_shared<Impl>(Impl{std::move(options), std::move(credentials)})) {}
SavedStateStore::~SavedStateStore() = default;
QCoro::Task<void> SavedStateStore::persist(SavedState) { co_return; }
QCoro::Task<RestoredState> SavedStateStore::restore() { co_return RestoredState{}; }
