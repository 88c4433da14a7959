#pragma once

// Reads the mail configuration file that providers publish (clientConfig
// 1.1, served at autoconfig.<domain> or under /.well-known/autoconfig/ of
// the domain). Only servers we can use safely are taken: IMAP over implicit
// TLS, SMTP over implicit TLS or STARTTLS, both with password sign-in.

#include "records/mail_records.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The first usable IMAP and SMTP servers of `xml`, with "%EMAILDOMAIN%"
// replaced by `domain`; none when the file is not such a configuration or
// lacks either server.
std::optional<TavriAccountSettings> readAutoconfigFile(const QByteArray &xml, const QString &domain);
