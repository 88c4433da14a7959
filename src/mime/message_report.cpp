#include "mime/message_report.h"

#include "mime/attachment_discovery.h"
#include "mime/body_structure.h"
#include "mime/header_decoding.h"
#include "mime/mail_dates.h"
#include "mime/mime_part.h"
#include "mime/readable_text.h"

#include <QCryptographicHash>
#include <QJsonArray>

QString mailOctetTextFromBytes(const QByteArray &bytes)
{
    QByteArray lf = bytes;
    lf.replace("\r\n", "\n");
    return QString::fromLatin1(lf);
}

QJsonObject inspectMailMessage(const QString &raw)
{
    const QString from = cachedMailHeaderValue(raw, QStringLiteral("From"));
    const auto date = parseMailDate(cachedMailHeaderValue(raw, QStringLiteral("Date")));
    const MimePart message(raw);
    const MailTextParts texts = extractMailTextParts(message);

    QJsonArray attachments;
    for (const MailAttachment &attachment : extractMailAttachments(message)) {
        attachments.append(QJsonObject{
            {QStringLiteral("fileName"), attachment.fileName},
            {QStringLiteral("mimeType"), attachment.mimeType},
            {QStringLiteral("length"), attachment.length()},
            {QStringLiteral("index"), attachment.index},
            {QStringLiteral("disposition"), attachment.disposition},
            {QStringLiteral("contentId"), attachment.contentId},
            {QStringLiteral("charset"), attachment.charset},
            {QStringLiteral("sha256"),
             QString::fromLatin1(QCryptographicHash::hash(attachment.bytes, QCryptographicHash::Sha256).toHex())},
        });
    }

    return QJsonObject{
        {QStringLiteral("from"), from},
        {QStringLiteral("senderName"), senderNameFromMailHeader(from)},
        {QStringLiteral("subject"), decodeMailHeader(cachedMailHeaderValue(raw, QStringLiteral("Subject")))},
        {QStringLiteral("date"), date ? QJsonValue(date->toUTC().toString(Qt::ISODate)) : QJsonValue()},
        {QStringLiteral("plainText"), texts.plainText},
        {QStringLiteral("html"), texts.html},
        {QStringLiteral("visibleText"), visibleMailTextFromParts(texts)},
        {QStringLiteral("attachmentNames"), QJsonArray::fromStringList(attachmentNamesFromMime(message))},
        {QStringLiteral("headerAttachmentNames"), QJsonArray::fromStringList(attachmentNamesFromMimeHeaders(raw))},
        {QStringLiteral("attachments"), attachments},
    };
}
