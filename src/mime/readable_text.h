#pragma once

// Readable body text: what the message list and the reader show for a body.
// All functions are stateless and never fail; they return "" for empty input.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The cleaned one-line body text of a raw message (octet text): the plain-text
// part when it holds any non-blank character, else the HTML part as text.
QString visibleMailTextFromMime(const QString &rawMessage);

struct MailTextParts;
// The same, from the message's texts already taken out (extractMailTextParts).
QString visibleMailTextFromParts(const MailTextParts &parts);

// The text content of an HTML document's body (head, style, script, title,
// noscript, template and svg removed with their contents), whitespace runs
// collapsed to one space, trimmed. No separators are added between blocks.
QString plainTextFromHtml(const QString &html);

// plainTextFromHtml always through the full HTML5 parse, never the one-pass
// reading of simple documents; the two must agree wherever both answer.
QString plainTextFromHtmlByFullParse(const QString &html);

// The text without tracking links, tracking parameters and long opaque tokens,
// on one line, trimmed.
QString cleanVisibleMailText(const QString &text);

// True when cleanVisibleMailText would give `text` back unchanged because
// there is nothing for it to do: trimmed, white space only as single spaces
// (none before , . ; : ! ?), no link, no parameter and no long token. One
// pass; stored texts are checked with it at every start.
bool isPlainlyCleanMailText(QStringView text);
// The same for text held as Latin-1 octets.
bool isPlainlyCleanLatin1MailText(QByteArrayView latin1);
