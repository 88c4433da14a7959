#pragma once

// The theme choice kept under "tavri.themeMode" in the preferences, through the
// saved-state store's own settings object (one writer for the file).

#include "screens/shell/theme_mode_store.h"

#include <memory>

class SavedStateStore;

class SavedStateThemeModeStore : public ThemeModeStore {
public:
    explicit SavedStateThemeModeStore(std::shared_ptr<SavedStateStore> savedState);

    QCoro::Task<std::optional<QString>> readThemeMode() override;
    QCoro::Task<bool> writeThemeMode(QString name) override;

private:
    std::shared_ptr<SavedStateStore> savedState_;
};
