#pragma once

// The preferences store: QSettings in a JSON file format ("tavri.*" keys
// holding strings, integers and string lists). Long string values may be held
// as UTF-8 QByteArray to halve their memory; read them with preferenceString.

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

// The JSON format registered with QSettings.
QSettings::Format jsonSettingsFormat();

// The preferences file of this user (under the platform's config location).
QString defaultPreferencesPath();

// A QSettings on the JSON preferences file at `path`.
std::unique_ptr<QSettings> openPreferences(const QString &path);

// A string preference held as QString or UTF-8 QByteArray; nothing when absent.
std::optional<QString> preferenceString(const QSettings &settings, const QString &key);
