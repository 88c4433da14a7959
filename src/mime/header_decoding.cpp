#include "mime/header_decoding.h"

QString mimeHeaderValue(const QString &, const QString &) { return {}; }
QString cachedMailHeaderValue(const QString &, const QString &) { return {}; }
QString decodeMimeWords(const QString &text) { return text; }
QString decodeMailHeader(const QString &text) { return text; }
QString repairUtf8Mojibake(const QString &text) { return text; }
QString decodeBytesForCharset(const QByteArray &bytes, const QString &) { return QString::fromUtf8(bytes); }
QString decodeTransportText(const QString &text, const QString &) { return text; }
QString mimeCharset(const QString &) { return QStringLiteral("utf-8"); }
QString senderNameFromMailHeader(const QString &) { return {}; }
QByteArray quotedPrintableDecodeBytes(const QString &text) { return text.toUtf8(); }
