#pragma once

// Readable body text: what the message list and the reader show for a body.
// All functions are stateless and never fail; they return "" for empty input.

#include <QString>

// The cleaned one-line body text of a raw message (octet text): the plain-text
// part when it holds any non-blank character, else the HTML part as text.
QString visibleMailTextFromMime(const QString &rawMessage);

// The text content of an HTML document's body (head, style, script, title,
// noscript, template and svg removed with their contents), whitespace runs
// collapsed to one space, trimmed. No separators are added between blocks.
QString plainTextFromHtml(const QString &html);

// The text without tracking links, tracking parameters and long opaque tokens,
// on one line, trimmed.
QString cleanVisibleMailText(const QString &text);
