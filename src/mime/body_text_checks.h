#pragma once

// Heuristics over message text that the fetch parser, the stored-message
// repair and the message details loader share.

#include <QString>

// Whether a message fetched with the partial-fetch limit arrived whole.
bool mimeMessageLooksComplete(const QString &raw);

// Whether the text is (or holds) a long base64-looking run that was never decoded.
bool looksLikeEncodedBlob(const QString &text);

// The text without replied-to or forwarded history, on one line.
QString stripQuotedConversation(const QString &text);
