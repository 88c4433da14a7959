#pragma once

#include "records/mail_records.h"

// The list's preview of a text: the text itself up to 180 characters, else
// its first 180 characters and "...".
QString mailPreviewText(const QString &body);

// A stored message rebuilt from its raw source for the reader: the HTML part,
// the whole readable text (quoted history included), its preview and the
// cleaned source; every other field is kept.
MailMessage hydrateMailMessage(const MailMessage &message);
