/*
 * Turns the date text of a message into UTC instants and writes instants back as local-time text.
 * Each parser matches its pattern, collects the numbers in a DateFields and lets instantFromFields
 * turn them into seconds since 1970 by plain arithmetic. parseMailDate chains the parsers and
 * stops at the first result. The display functions take an instant from a parser or from the
 * record's receivedAt and convert it to local time before reading its day and hour. The compiled
 * patterns are function-local statics, built on first use and then shared by later calls.
 */
#include "mime/mail_dates.h"

#include "mime/header_decoding.h"
#include "text/ecma_regex.h"
#include "records/mail_records.h"

#include <QRegularExpression>

#include <array>

namespace {

// Days from 1970-01-01 to the first of the given month of the proleptic
// Gregorian calendar (year 0 exists, as in astronomical numbering).
qint64 daysFromCivil(qint64 year, int month)
{
    // January and February count as the last months of the previous year, so that a leap day is
    // the final day of a counted year and cannot shift the months before it.
    year -= month <= 2 ? 1 : 0;
    // Division truncates toward zero, so negative years are lowered by 399 first to round down:
    // year -1 gives era -1 and yearOfEra 399, which keeps yearOfEra within 0..399.
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    // Days before the month in a year that starts in March: March gives 2 / 5 = 0, April 155 / 5 =
    // 31, January 1532 / 5 = 306.
    const qint64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 is the number of days in 400 years, and 719468 the days from 0000-03-01 to
    // 1970-01-01. January 1970 is counted as year 1969: 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

struct DateFields {
    int year = 1970;
    int month = 1;  // always 1..12
    int day = 1;    // the rest may exceed their range and carry over
    int hour = 0;
    int minute = 0;
    int second = 0;
    int zoneMinutesEast = 0;
};

// Builds the instant arithmetically so that day 31 of a 30-day month, hour 24
// and the like roll into the next unit instead of being rejected.
QDateTime instantFromFields(const DateFields &f)
{
    // The month's first day is already counted, hence the - 1: April 31 is April 1 plus 30 days,
    // which is May 1.
    const qint64 days = daysFromCivil(f.year, f.month) + f.day - 1;
    // Widened to 64 bits before multiplying, since seconds since 1970 outgrow a 32-bit int in
    // 2038. The zone is subtracted because local time east of Greenwich runs ahead: 10:00 +0200 is
    // 08:00 UTC.
    const qint64 seconds = days * 86400 + qint64(f.hour) * 3600 + qint64(f.minute) * 60 + f.second
        - qint64(f.zoneMinutesEast) * 60;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

int zoneMinutes(const QString &sign, const QString &hours, const QString &minutes)
{
    // The sign applies to hours and minutes together: "-", "03", "30" gives -(180 + 30) = -210.
    const int offset = hours.toInt() * 60 + minutes.toInt();
    return sign == QLatin1String("-") ? -offset : offset;
}

constexpr std::array<const char *, 7> kShortWeekdays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char *, 7> kLongWeekdays{"Monday", "Tuesday", "Wednesday", "Thursday",
                                                    "Friday", "Saturday", "Sunday"};
// The order matters: the position plus one is the month number that mailMonthNumber returns.
constexpr std::array<const char *, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

QString alternation(const auto &names)
{
    QStringList parts;
    for (const char *name : names)
        parts << QLatin1String(name);
    // The group does not capture, so using it in a pattern leaves the numbering of the captures
    // alone.
    return QStringLiteral("(?:") + parts.join(QLatin1Char('|')) + QStringLiteral(")");
}

// Two-digit years: 00-69 are 20xx, 70-99 are 19xx.
int expandYear(int year)
{
    if (year >= 100)
        return year;
    return year < 70 ? year + 2000 : year + 1900;
}

// The three HTTP-date forms. Names are case-sensitive here (one capital, two
// small letters), the day may have one or two digits, the whole text must match.
struct HttpDatePatterns {
    // month and time must stay declared before the patterns, because members are initialized in
    // declaration order and the patterns are built from them.
    QString month = QStringLiteral("(") + alternation(kMonths) + QStringLiteral(")");
    QString time = QStringLiteral("(\\d{2}):(\\d{2}):(\\d{2})");
    // The weekday has to be a known name but is not compared with the date.
    QRegularExpression imfFixdate{
        QStringLiteral("\\A") + alternation(kShortWeekdays) + QStringLiteral(", (\\d{1,2}) ") + month
        + QStringLiteral(" (\\d{4}) ") + time + QStringLiteral(" GMT\\z")};
    QRegularExpression rfc850{
        QStringLiteral("\\A") + alternation(kLongWeekdays) + QStringLiteral(", (\\d{1,2})-") + month
        + QStringLiteral("-(\\d{2}) ") + time + QStringLiteral(" GMT\\z")};
    // asctime pads a one-digit day with a space, so two spaces may follow the month, as in "Sun
    // Nov  6 08:49:37 1994".
    QRegularExpression asctime{
        QStringLiteral("\\A") + alternation(kShortWeekdays) + QStringLiteral(" ") + month
        + QStringLiteral(" {1,2}(\\d{1,2}) ") + time + QStringLiteral(" (\\d{4})\\z")};
};

std::optional<QDateTime> parseHttpDate(const QString &text)
{
    static const HttpDatePatterns patterns;

    // What every form needs, checked before any pattern runs: most mail
    // dates carry a numeric zone and are none of these.
    const bool endsInGmt = text.endsWith(u" GMT");
    // Tells asctime apart: its fourth character is a space, where "Sun, 06 Nov" has a comma.
    const bool spaceAfterWeekday = text.size() > 3 && text[3] == u' ';
    if (!endsInGmt && !spaceAfterWeekday)
        return std::nullopt;

    DateFields fields;
    // A default-constructed match reports no match, so a form already ruled out falls through
    // without running its pattern.
    if (const auto m = endsInGmt ? patterns.imfFixdate.match(text) : QRegularExpressionMatch(); m.hasMatch()) {
        fields.day = m.captured(1).toInt();
        // Dereferenced unchecked because the pattern accepts just the names in kMonths, the same
        // table mailMonthNumber searches. The other two branches rely on this as well.
        fields.month = *mailMonthNumber(m.captured(2));
        fields.year = m.captured(3).toInt();
        fields.hour = m.captured(4).toInt();
        fields.minute = m.captured(5).toInt();
        fields.second = m.captured(6).toInt();
    } else if (const auto m = endsInGmt ? patterns.rfc850.match(text) : QRegularExpressionMatch(); m.hasMatch()) {
        fields.day = m.captured(1).toInt();
        fields.month = *mailMonthNumber(m.captured(2));
        fields.year = expandYear(m.captured(3).toInt());
        fields.hour = m.captured(4).toInt();
        fields.minute = m.captured(5).toInt();
        fields.second = m.captured(6).toInt();
    } else if (const auto m = spaceAfterWeekday ? patterns.asctime.match(text) : QRegularExpressionMatch();
               m.hasMatch()) {
        // The captures come in another order here: month before day, and the year last.
        fields.month = *mailMonthNumber(m.captured(1));
        fields.day = m.captured(2).toInt();
        fields.hour = m.captured(3).toInt();
        fields.minute = m.captured(4).toInt();
        fields.second = m.captured(5).toInt();
        fields.year = m.captured(6).toInt();
    } else {
        return std::nullopt;
    }
    // zoneMinutesEast has kept its 0, so the fields are read as UTC.
    return instantFromFields(fields);
}

QString twoDigits(int value)
{
    // Two is a minimum width: 7 becomes "07", and a longer number is not cut.
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

std::optional<int> mailMonthNumber(const QString &month)
{
    // ASCII letters only: a Unicode case fold would let e.g. U+017F pass as "s".
    if (month.size() != 3)
        return std::nullopt;
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        bool equal = true;
        for (int c = 0; c < 3 && equal; ++c) {
            const char16_t ch = month.at(c).unicode();
            const char16_t lower = (ch >= u'A' && ch <= u'Z') ? char16_t(ch + 32) : ch;
            // The table holds ASCII letters, for which setting 0x20 gives the small letter: "J"
            // (0x4A) becomes "j" (0x6A).
            const char16_t expected = char16_t(kMonths[i][c] | 0x20);
            equal = lower == expected;
        }
        if (equal)
            return int(i) + 1;
    }
    return std::nullopt;
}

std::optional<QDateTime> parseMailDate(const QString &text)
{
    // parseHttpDate is anchored at both ends and does not trim, so surrounding white space must go
    // here. The other two parsers trim for themselves because they can also be called directly.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (auto instant = parseHttpDate(trimmed))
        return instant;
    if (auto instant = parseRfc822MailDate(trimmed))
        return instant;
    return parseImapInternalDate(trimmed);
}

std::optional<QDateTime> parseRfc822MailDate(const QString &text)
{
    const QString &sp = EcmaRegex::space;
    // There is no end anchor, so a trailing comment such as "(UTC)" after the zone does not
    // prevent a match. The weekday may be any three ASCII letters and is not looked at further.
    static const QRegularExpression pattern(
        QStringLiteral("\\A(?:[A-Za-z]{3},") + sp + QStringLiteral("*)?(\\d{1,2})") + sp
        + QStringLiteral("+([A-Za-z]{3})") + sp + QStringLiteral("+(\\d{2,4})") + sp
        + QStringLiteral("+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?") + sp + QStringLiteral("+([+-])(\\d{2})(\\d{2})"));
    const auto m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // The pattern takes any three letters as the month, so a text like "1 Foo 2024 10:00 +0000" is
    // turned down here and not by the match.
    const auto month = mailMonthNumber(m.captured(2));
    if (!month)
        return std::nullopt;
    DateFields fields;
    fields.day = m.captured(1).toInt();
    fields.month = *month;
    fields.year = expandYear(m.captured(3).toInt());
    fields.hour = m.captured(4).toInt();
    fields.minute = m.captured(5).toInt();
    // The seconds are optional; the capture is empty when they were left out.
    fields.second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    fields.zoneMinutesEast = zoneMinutes(m.captured(7), m.captured(8), m.captured(9));
    return instantFromFields(fields);
}

std::optional<QDateTime> parseImapInternalDate(const QString &text)
{
    // The end is anchored, so text after the zone fails the match. The year has four digits and
    // needs no expandYear. A day padded with a leading space still matches, because the text is
    // trimmed first.
    static const QRegularExpression pattern(QStringLiteral(
        "\\A(\\d{1,2})-([A-Za-z]{3})-(\\d{4}) (\\d{2}):(\\d{2}):(\\d{2}) ([+-])(\\d{2})(\\d{2})\\z"));
    const auto m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const auto month = mailMonthNumber(m.captured(2));
    if (!month)
        return std::nullopt;
    DateFields fields;
    fields.day = m.captured(1).toInt();
    fields.month = *month;
    fields.year = m.captured(3).toInt();
    fields.hour = m.captured(4).toInt();
    fields.minute = m.captured(5).toInt();
    fields.second = m.captured(6).toInt();
    fields.zoneMinutesEast = zoneMinutes(m.captured(7), m.captured(8), m.captured(9));
    return instantFromFields(fields);
}

QString formatMailDisplayTime(const QString &date, const QString &fallbackDate)
{
    return formatMailDisplayTime(date, fallbackDate, QDateTime::currentDateTime());
}

QString formatMailDisplayTime(const QString &date, const QString &fallbackDate, const QDateTime &now)
{
    // The fallback is parsed just when the first text yields nothing, so a readable date takes
    // precedence even if the two differ.
    auto instant = parseMailDate(date);
    if (!instant)
        instant = parseMailDate(fallbackDate);
    if (!instant)
        return {};
    return formatMailListTime(*instant, now);
}

QString formatMailListTime(const QDateTime &instant, const QDateTime &now)
{
    // Both sides must be local before their days are compared. Three hours west of UTC, 01:30 UTC
    // on the 5th is 22:30 on the 4th and belongs to the 4th.
    const QDateTime local = instant.toLocalTime();
    // Compares calendar days, not elapsed time: at 00:01, mail from 23:59 shows its date although
    // it is two minutes old.
    if (local.date() == now.toLocalTime().date())
        return twoDigits(local.time().hour()) + QLatin1Char(':') + twoDigits(local.time().minute());
    return twoDigits(local.date().day()) + QLatin1Char('/') + twoDigits(local.date().month());
}

QString mailListTimeText(const MailMessage &message, const QDateTime &now)
{
    const QString receivedAt = message.receivedAt.trimmed();
    // An empty receivedAt and one that is not valid ISO 8601 end the same way, with the stored
    // text.
    if (receivedAt.isEmpty())
        return message.time;
    const QDateTime received = QDateTime::fromString(receivedAt, Qt::ISODateWithMs);
    if (!received.isValid())
        return message.time;
    return formatMailListTime(received, now);
}

QString formatMailDetailDateTime(const MailMessage &message)
{
    std::optional<QDateTime> instant;
    if (!message.receivedAt.trimmed().isEmpty()) {
        const QDateTime received = QDateTime::fromString(message.receivedAt.trimmed(), Qt::ISODateWithMs);
        if (received.isValid())
            instant = received;
    }
    // The raw message is searched for its Date header just when receivedAt gave no instant.
    if (!instant)
        instant = parseMailDate(cachedMailHeaderValue(message.rawBody, QStringLiteral("Date")));
    if (!instant)
        return message.time;
    const QDateTime local = instant->toLocalTime();
    // Day, month, hour and minute are padded to two digits, the year is written as it is.
    return twoDigits(local.date().day()) + QLatin1Char('/') + twoDigits(local.date().month()) + QLatin1Char('/')
        + QString::number(local.date().year()) + QStringLiteral(" às ") + twoDigits(local.time().hour())
        + QLatin1Char(':') + twoDigits(local.time().minute());
}
