#pragma once

#include "records/mail_records.h"

// A stored message rebuilt from its raw source for the reader: the HTML part,
// the whole readable text (quoted history included), its preview and the
// cleaned source; every other field is kept.
MailMessage hydrateMailMessage(const MailMessage &message);
