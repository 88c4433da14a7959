#pragma once

// Dates of a message: parsing the Date header / IMAP INTERNALDATE into a UTC
// instant, and formatting instants for the list and the reader (local time).

#include <QDateTime>
#include <QString>

#include <optional>

struct MailMessage;

// The Date header in an HTTP-date form (IMF-fixdate, RFC 850, asctime; taken
// as UTC), else the RFC 5322 form with a numeric zone, else the INTERNALDATE
// form. The result is in UTC; std::nullopt when no form matches.
std::optional<QDateTime> parseMailDate(const QString &text);

// "[Day, ]D Mon YY[YY] H:MM[:SS] +HHMM" (anything after the zone is ignored).
// Out-of-range values carry over into the next larger unit.
std::optional<QDateTime> parseRfc822MailDate(const QString &text);

// "D-Mon-YYYY HH:MM:SS +HHMM" as IMAP sends it in INTERNALDATE.
std::optional<QDateTime> parseImapInternalDate(const QString &text);

// English three-letter month abbreviation in any letter case → 1..12.
std::optional<int> mailMonthNumber(const QString &month);

// Short time for the message list: "HH:mm" for mail of today (local time),
// else "dd/MM". "" when neither date nor fallbackDate parses.
QString formatMailDisplayTime(const QString &date, const QString &fallbackDate = QString());

// The same, with "now" given by the caller (any time spec; compared in local time).
QString formatMailDisplayTime(const QString &date, const QString &fallbackDate, const QDateTime &now);

// The list rule for an instant: "HH:mm" when it falls on the local day of
// `now`, else "dd/MM".
QString formatMailListTime(const QDateTime &instant, const QDateTime &now);

// A list row's time text worked out when it is shown, so that mail of today
// turns into its date once the day has passed: from receivedAt (ISO 8601) by
// the list rule, else the time text stored in the record.
QString mailListTimeText(const MailMessage &message, const QDateTime &now);

// Long date-time for the reader: "dd/MM/yyyy às HH:mm" in local time, from
// receivedAt, else the Date header of rawBody; else the message's time text.
QString formatMailDetailDateTime(const MailMessage &message);
