/*
 * Encoders return the constant "{}" and decoders an empty result, whatever the input.
 */
#include "records/saved_state_codec.h"

QString encodeAccountSettings(const AccountSettingsMap &) { return QStringLiteral("{}"); }
QString encodeAccountUidSets(const AccountMarkerSets &) { return QStringLiteral("{}"); }
QByteArray encodeAccountMessageCache(const AccountMessageLists &) { return "{}"; }
AccountSettingsMap decodeAccountSettings(const std::optional<QString> &) { return {}; }
AccountMarkerSets decodeAccountUidSets(const std::optional<QString> &) { return {}; }
AccountMessageLists decodeAccountMessageCache(const std::optional<QString> &) { return {}; }
AccountPasswords decodeAccountPasswords(const std::optional<QString> &) { return {}; }
// Sets `wellFormed` to false whenever a pointer is given, so a caller can tell this empty map from
// a readable but empty cache.
AccountMessageLists decodeAccountMessageCacheUtf8(QByteArrayView, bool *wellFormed) { if (wellFormed) *wellFormed = false; return {}; }
TavriAccountSettings accountSettingsFromMap(const QJsonObject &) { return {}; }
