#pragma once

// Plain references for the reply-history removal and the undecoded-base64
// test (see reply_history_reference.cpp).

#include <QString>

// The text without replied-to or forwarded history, on one line.
QString stripQuotedConversationByMarkers(const QString &text);

// Whether the text, white space removed, holds 120 or more base64
// characters in a row (and 120 or more characters in all).
bool looksLikeEncodedBlobByRuns(const QString &text);
