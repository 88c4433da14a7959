#include "mime/attachment_discovery.h"

QString attachmentNameFromMimeHeaderValue(const QString &) { return {}; }
QString decodeRfc2231Value(const QString &value) { return value; }
QByteArray percentDecodeBytes(const QString &text) { return text.toUtf8(); }
QString attachmentNameFromMimePart(const QString &) { return {}; }
QString fallbackAttachmentName(const QString &, int) { return QStringLiteral("anexo"); }
QString fallbackImageAttachmentName(const QString &, int) { return QStringLiteral("imagem.img"); }
QString extensionForMimeType(const QString &) { return {}; }
QStringList attachmentNamesFromMime(const QString &) { return {}; }
QStringList attachmentNamesFromMimeHeaders(const QString &) { return {}; }
QList<MailAttachment> extractMailAttachments(const QString &) { return {}; }
