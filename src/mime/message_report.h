#pragma once

// Everything the MIME decoders read from one raw message, as one JSON object:
// the diagnostic view behind `tavrimail-tool inspect`, its benchmark and its
// fuzz target.

#include "mime/attachment_discovery.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// Wire bytes to octet text: one character per octet, CRLF → LF.
QString mailOctetTextFromBytes(const QByteArray &bytes);

// What the decoders read from one message, before it is written out.
struct MailInspection {
    QString from;
    QString senderName;
    QString subject;
    std::optional<QDateTime> date;
    QString plainText;
    QString html;
    QString visibleText;
    QStringList attachmentNames;
    QStringList headerAttachmentNames;
    QList<MailAttachment> attachments;  // with their decoded bytes
};

MailInspection inspectMail(const QString &octetText);

// The inspection as the JSON object below (attachment bytes as SHA-256 digests).
QJsonObject mailInspectionJson(const MailInspection &inspection);

// Keys: from, senderName, subject, date (ISO 8601 UTC or null), plainText,
// html, visibleText, attachmentNames, headerAttachmentNames, attachments
// (fileName, mimeType, length, index, disposition, contentId, charset, sha256).
QJsonObject inspectMailMessage(const QString &octetText);
