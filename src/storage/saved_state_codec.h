#pragma once

// JSON encoders and never-failing decoders of the saved-state values kept in
// the preferences and the cache file. Object keys are account keys.

#include "records/mail_records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

using AccountSettingsMap = QMap<QString, TavriAccountSettings>;
using AccountMarkerSets = QMap<QString, QSet<QString>>;
using AccountMessageLists = QMap<QString, QList<MailMessage>>;
using AccountPasswords = QMap<QString, QString>;

QString encodeAccountSettings(const AccountSettingsMap &settings);
QString encodeAccountUidSets(const AccountMarkerSets &markers);
// The message cache object (also the content of the cache file).
QByteArray encodeAccountMessageCache(const AccountMessageLists &lists);

AccountSettingsMap decodeAccountSettings(const std::optional<QString> &text);
AccountMarkerSets decodeAccountUidSets(const std::optional<QString> &text);
AccountMessageLists decodeAccountMessageCache(const std::optional<QString> &text);
AccountPasswords decodeAccountPasswords(const std::optional<QString> &text);

// The message cache from UTF-8 bytes (the cache file's content). `wellFormed`
// is set to false when the text was not a readable cache object at all.
AccountMessageLists decodeAccountMessageCacheUtf8(QByteArrayView utf8, bool *wellFormed = nullptr);

// TavriAccountSettings from its stored object; wrong-typed values take the defaults.
TavriAccountSettings accountSettingsFromMap(const QJsonObject &map);
