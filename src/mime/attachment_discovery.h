#pragma once

// Finding and naming the attachments of a message held as octet text
// (see header_decoding.h). Stateless, never fails. The forms taking a
// MimePart share their lookups with other walks of the same message.

#include "records/mail_records.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

class MimePart;

// The decoded filename (else name) parameter of one Content-Disposition or
// Content-Type value, RFC 2231 and RFC 2047 forms included; "" when none.
QString attachmentNameFromMimeHeaderValue(const QString &value);

// An RFC 2231 extended value (charset'language'percent-encoded) as text.
QString decodeRfc2231Value(const QString &value);

// %XX escapes to bytes; anything else as its UTF-8 encoding.
QByteArray percentDecodeBytes(const QString &text);

// The file name of a part from its Content-Disposition, else Content-Type.
QString attachmentNameFromMimePart(const QString &partText);

// Generated names for parts without one: "anexo[-index][.ext]", images
// through fallbackImageAttachmentName.
QString fallbackAttachmentName(const QString &mimeType, int index);

// "imagem[-index].ext" with the extension of the image type ("img" if unknown).
QString fallbackImageAttachmentName(const QString &mimeType, int index);

// File extension (without dot) for a known MIME type, else "".
QString extensionForMimeType(const QString &mimeType);

// Attachment names from a walk of the MIME tree, distinct, in order.
QStringList attachmentNamesFromMime(const QString &raw);
QStringList attachmentNamesFromMime(const MimePart &message);

// False when attachmentNamesFromMime is sure to find nothing in the text these
// Latin-1 octets stand for: each name it gives comes from a "name" parameter,
// an image type or an "attachment" disposition, so one of those words (in
// any case) stands in the text. True does not mean there is a name.
bool mayNameAttachments(QByteArrayView latin1);

// Attachment names from the Content-Disposition / Content-Type lines alone
// (for messages whose tree cannot be walked), distinct, in order.
QStringList attachmentNamesFromMimeHeaders(const QString &raw);
QStringList attachmentNamesFromMimeHeaders(const MimePart &message);

// The attachment records of a message with decoded content, in order.
QList<MailAttachment> extractMailAttachments(const QString &raw);
QList<MailAttachment> extractMailAttachments(const MimePart &message);
