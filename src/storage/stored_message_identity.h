#pragma once

// Whether two records store the same message. Qt's strings are implicitly
// shared and never change in place while another copy holds them, so texts
// that share their buffers are equal without a look at their content; only
// texts in different buffers are compared.

#include "records/mail_records.h"

bool sameStoredMessage(const MailMessage &a, const MailMessage &b);
