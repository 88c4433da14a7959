#include "mime/mail_dates.h"

#include "records/mail_records.h"

std::optional<QDateTime> parseMailDate(const QString &) { return std::nullopt; }
std::optional<QDateTime> parseRfc822MailDate(const QString &) { return std::nullopt; }
std::optional<QDateTime> parseImapInternalDate(const QString &) { return std::nullopt; }
std::optional<int> mailMonthNumber(const QString &) { return std::nullopt; }
QString formatMailDisplayTime(const QString &date, const QString &fallbackDate)
{
    return formatMailDisplayTime(date, fallbackDate, QDateTime::currentDateTime());
}
QString formatMailDisplayTime(const QString &, const QString &, const QDateTime &) { return {}; }
QString formatMailDetailDateTime(const MailMessage &message) { return message.time; }
