#pragma once

// Everything the MIME decoders read from one raw message, as one JSON object:
// the diagnostic view behind `tavrimail-tool inspect`, its benchmark and its
// fuzz target.

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// Wire bytes to octet text: one character per octet, CRLF → LF.
QString mailOctetTextFromBytes(const QByteArray &bytes);

// Keys: from, senderName, subject, date (ISO 8601 UTC or null), plainText,
// html, visibleText, attachmentNames, headerAttachmentNames, attachments
// (fileName, mimeType, length, index, disposition, contentId, charset, sha256).
QJsonObject inspectMailMessage(const QString &octetText);
