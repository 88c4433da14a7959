#include "mime/body_structure.h"

std::optional<QString> mimeBoundary(const QString &) { return std::nullopt; }
QStringList mimeChildParts(const QString &, const QString &) { return {}; }
QString bodyAfterMimeHeaders(const QString &partText) { return partText; }
QString mimeTypeFromContentType(const QString &) { return QStringLiteral("application/octet-stream"); }
QString decodeTransferText(const QString &body, const QString &, const QString &) { return body; }
QByteArray decodeTransferBytes(const QString &body, const QString &) { return body.toLatin1(); }
QString extractMailPlainText(const QString &) { return {}; }
QString extractMailHtml(const QString &) { return {}; }
