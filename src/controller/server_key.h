#pragma once

#include "records/mail_records.h"

#include <QString>

// The key that identifies a server message: its mailbox trimmed and
// lower-cased, "|", its UID. Only meaningful when the UID is 1 or more.
QString messageServerKey(const MailMessage &message);
