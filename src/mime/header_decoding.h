#pragma once

// Header values and charsets of received mail.
//
// Raw messages are "octet text": a QString whose characters are the received
// octets one to one (QString::fromLatin1), lines separated by "\n". Every
// function here is stateless and never fails; each decoding problem ends in a
// defined fallback text.

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

// The unfolded value of the first line of `text` that starts with `name:`
// (any letter case), searched through the whole text (a part without the
// header takes a matching line further down); "" when there is none. An empty
// value stays empty: it never runs on into the next line.
QString mimeHeaderValue(const QString &text, const QString &name);

// As mimeHeaderValue, but searched only in the header block of a raw message
// (at most its first 16384 characters).
QString cachedMailHeaderValue(const QString &raw, const QString &name);

// The text with every RFC 2047 encoded word decoded.
QString decodeMimeWords(const QString &text);

// Display text of a raw header value: encoded words decoded, then raw UTF-8
// octets re-decoded (repairUtf8Mojibake).
QString decodeMailHeader(const QString &text);

// Octet text that forms valid UTF-8 comes back decoded as UTF-8; anything else
// (including text that already holds characters above 255) comes back unchanged.
QString repairUtf8Mojibake(const QString &text);

// Bytes to text for a charset label (lenient: malformed input becomes U+FFFD).
QString decodeBytesForCharset(const QByteArray &bytes, const QString &charset);

// Octet text to text for a charset label; unchanged when it does not decode.
QString decodeTransportText(const QString &text, const QString &charset);
// The same, or nothing where the text stays as it is.
std::optional<QString> decodedTransportText(QStringView text, const QString &charset);

// The charset parameter of a Content-Type value, or "utf-8".
QString mimeCharset(const QString &contentType);

// The display name of a raw From value, or "" when it carries no usable name.
QString senderNameFromMailHeader(const QString &from);

// Quoted-printable text to bytes; an "=" that starts no escape stays literal.
QByteArray quotedPrintableDecodeBytes(QStringView text);
