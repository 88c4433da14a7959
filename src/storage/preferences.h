#pragma once

// The preferences store: QSettings in a JSON file format ("tavri.*" keys
// holding strings, integers and string lists). Long string values (the stored
// message lists) are not decoded when the file is opened: they stay in the
// file until asked for (see preference_long_text.h). Read string values with
// preferenceString or preferenceUtf8, which understand every form.

#include "storage/preference_long_text.h"

#include <QSettings>
#include <QString>
#include <QByteArrayList>
#include <QVariant>

#include <memory>
#include <optional>

// The JSON format registered with QSettings.
QSettings::Format jsonSettingsFormat();

// The preferences file of this user (under the platform's config location).
QString defaultPreferencesPath();

// A QSettings on the JSON preferences file at `path`.
std::unique_ptr<QSettings> openPreferences(const QString &path);

// A string preference in any of its forms; nothing when absent (or when a
// value left in the file can no longer be read).
std::optional<QString> preferenceString(const QSettings &settings, const QString &key);
std::optional<QByteArray> preferenceUtf8(const QSettings &settings, const QString &key);

// Sets a long UTF-8 text given as pieces (kept shared, escaped when written).
void setLongPreference(QSettings &settings, const QString &key, QByteArrayList utf8Pieces);
void setLongTextPieces(QSettings &settings, const QString &key, QList<TextPiece> pieces);
