#pragma once

// Where the chosen theme mode is remembered ("tavri.themeMode" in the
// preferences). The application hands in the preferences store the saved state
// already uses (see saved_state_theme_mode_store.h); tests hand in a fake.

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class ThemeModeStore {
public:
    virtual ~ThemeModeStore() = default;

    // The stored value; nothing when there is none or it cannot be read.
    virtual QCoro::Task<std::optional<QString>> readThemeMode() = 0;

    // Stores `name` ("dark" or "light"); false when it could not be written.
    virtual QCoro::Task<bool> writeThemeMode(QString name) = 0;
};
