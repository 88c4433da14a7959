#pragma once

// A heuristic over a fetched message that the fetch parser, the
// stored-message repair and the message details loader share. (Removing
// replied-to history and spotting undecoded base64 live in
// text/quoted_history.h and text/base64_run.h.)

#include <QString>

// Whether a message fetched with the partial-fetch limit arrived whole.
bool mimeMessageLooksComplete(const QString &raw);

