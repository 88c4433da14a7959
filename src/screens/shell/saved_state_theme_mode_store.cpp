/*
 * Reads and writes the theme mode as one preference of the shared saved-state store.
 */
#include "screens/shell/saved_state_theme_mode_store.h"

#include "storage/saved_state.h"

SavedStateThemeModeStore::SavedStateThemeModeStore(std::shared_ptr<SavedStateStore> savedState)
    : savedState_(std::move(savedState))
{
}

QCoro::Task<std::optional<QString>> SavedStateThemeModeStore::readThemeMode()
{
    // This copy lives in the coroutine frame, so the store survives the await even if this object
    // is destroyed meanwhile. writeThemeMode() does the same.
    const std::shared_ptr<SavedStateStore> store = savedState_;
    QCoro::Task<std::optional<QString>> read = store->readPreference(PreferenceKeys::themeMode);
    co_return co_await std::move(read);
}

QCoro::Task<bool> SavedStateThemeModeStore::writeThemeMode(QString name)
{
    const std::shared_ptr<SavedStateStore> store = savedState_;
    QCoro::Task<bool> written = store->writePreference(PreferenceKeys::themeMode, std::move(name));
    co_return co_await std::move(written);
}
