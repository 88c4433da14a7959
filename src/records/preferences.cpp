#include "records/preferences.h"

QSettings::Format jsonSettingsFormat() { return QSettings::IniFormat; }
QString defaultPreferencesPath() { return {}; }
std::unique_ptr<QSettings> openPreferences(const QString &path) { return std::make_unique<QSettings>(path, jsonSettingsFormat()); }
std::optional<QString> preferenceString(const QSettings &, const QString &) { return std::nullopt; }
