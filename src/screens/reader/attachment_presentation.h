#pragma once

// How an attachment is presented in the reader: its size text, the icon and
// colour of its file-type tile, the information line of its card, and the
// key that keeps a card's state across reloads.

#include "records/mail_records.h"

#include <QColor>
#include <QString>

// 0 B … 1023 B, 1.0 KB … 10.0 KB, 10 KB … 1024 KB, 1.0 MB …, 1.0 GB …
QString formatAttachmentSize(qint64 bytes);

// Material Icons name of the attachment's kind.
QString attachmentIcon(const MailAttachment &attachment);

// Fully opaque colour of the kind; red for every potentially unsafe file.
QColor attachmentIconColor(const MailAttachment &attachment);

// Type label, size text and "incorporado" for inline parts, joined by " • ".
QString attachmentInfoLine(const MailAttachment &attachment);

// The index, file name and byte count: equal keys are the same card.
QString attachmentCardKey(const MailAttachment &attachment);

// "1 anexo", "N anexos".
QString attachmentCountText(qsizetype count);
