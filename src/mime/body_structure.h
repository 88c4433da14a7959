#pragma once

// The structure of a MIME message held as octet text (see header_decoding.h):
// multipart splitting, header/body separation, Content-Type parameters,
// transfer decoding and the search for a message's text parts.
// Stateless, never fails.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

// The boundary parameter of a Content-Type value (trimmed), or none.
std::optional<QString> mimeBoundary(const QString &contentType);

// The child parts between the delimiter lines of a multipart part, each
// trimmed, none empty; preamble and epilogue are dropped.
QStringList mimeChildParts(const QString &partText, const QString &boundary);
// The same from the part's body (bodyAfterMimeHeaders) already cut out.
QStringList mimeChildPartsOfBody(QStringView body, const QString &boundary);
// Where those parts lie in the body: start and length of each.
struct TextSpan {
    qsizetype start;
    qsizetype length;
};
std::vector<TextSpan> mimeChildPartSpans(QStringView body, const QString &boundary);

// The body of a part: everything after its header block.
QString bodyAfterMimeHeaders(const QString &partText);
// Where the body of a part without CR starts: 0 when the text has no header
// block, -1 when it is all header.
qsizetype bodyStartInLfText(QStringView text);

// Lower-case MIME type of a Content-Type value, "application/octet-stream"
// when the value names none.
QString mimeTypeFromContentType(const QString &contentType);

// A part body decoded into text by its transfer encoding and charset;
// malformed base64 yields the cleaned, undecoded text.
QString decodeTransferText(QStringView body, const QString &transferEncoding, const QString &charset);

// A part body decoded into bytes by its transfer encoding; malformed base64
// yields an empty list.
QByteArray decodeTransferBytes(const QString &body, const QString &transferEncoding);

// Decoded text of the first non-blank, non-attachment text/plain part, or "".
QString extractMailPlainText(const QString &raw);

// Decoded text of the first non-blank, non-attachment text/html part, or "".
QString extractMailHtml(const QString &raw);

// Both of the above, from one walk of the message.
struct MailTextParts {
    QString plainText;
    QString html;
};
MailTextParts extractMailTextParts(const QString &raw);

// The same for a message whose parts other walks look at as well.
class MimePart;
MailTextParts extractMailTextParts(const MimePart &message);
