/*
 * Checks that date texts found in mail become the right UTC instants and that such instants are
 * shown correctly in local time. Parsing and the short display run from tables of literal cases,
 * while the detailed display is checked on small messages with just their date-related fields
 * filled in. The parsing results are compared in UTC and so do not depend on the zone of the
 * machine. The fixed display results do: they hold when the local zone of the test process is
 * UTC-3, for dates in January and December as well as in March.
 */
#include "mime/mail_dates.h"
#include "records/mail_records.h"
#include "qstring_printer.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Turns a parse result into one comparable string, so that a table row can expect a failure
// ("none") in the same column as an instant.
QString isoUtc(const std::optional<QDateTime> &instant)
{
    if (!instant)
        return QStringLiteral("none");
    // The conversion below would hide a result that names the right instant in another time spec,
    // so the spec is checked first. A mismatch fails the test but still lets the text be compared.
    EXPECT_EQ(instant->timeSpec(), Qt::UTC);
    return instant->toUTC().toString(Qt::ISODate);
}

// The pointers refer to string literals, which outlive the stored parameters, so copying a case
// leaves nothing dangling.
struct DateCase {
    const char *text;
    const char *expectedUtc;  // "none" when the text has no instant
};

class ParseMailDate : public ::testing::TestWithParam<DateCase> {};

TEST_P(ParseMailDate, GivesTheUtcInstant)
{
    const DateCase &c = GetParam();
    // The input is appended to the failure message because the generated test names carry just an
    // index.
    EXPECT_EQ(isoUtc(parseMailDate(QString::fromUtf8(c.text))), QLatin1String(c.expectedUtc)) << c.text;
}

// The offset is subtracted from the written time: 21:30 at -0300 is 00:30 UTC on the next day, and
// 02:15 at +0530 is 20:45 UTC on the day before, which is 28 February because 2025 is no leap
// year. The two-digit years fix the turning point between centuries: 69 gives 2069 and 70 gives
// 1970. In the last carry-over case, 24:00 on 31 December is midnight of 1 January, and second 60
// adds one more minute.
INSTANTIATE_TEST_SUITE_P(
    Forms, ParseMailDate,
    ::testing::Values(
        // The three HTTP-date forms, taken as UTC.
        DateCase{"Sun, 06 Nov 1994 08:49:37 GMT", "1994-11-06T08:49:37Z"},
        DateCase{"Sun, 6 Nov 1994 08:49:37 GMT", "1994-11-06T08:49:37Z"},
        DateCase{"Sunday, 06-Nov-94 08:49:37 GMT", "1994-11-06T08:49:37Z"},
        DateCase{"Sun Nov  6 08:49:37 1994", "1994-11-06T08:49:37Z"},
        DateCase{"Sun Nov 16 08:49:37 1994", "1994-11-16T08:49:37Z"},
        DateCase{"  Sun, 06 Nov 1994 08:49:37 GMT \n", "1994-11-06T08:49:37Z"},
        // The same instant through the numeric-zone form.
        DateCase{"Sun, 06 Nov 1994 08:49:37 +0000", "1994-11-06T08:49:37Z"},
        // Names are case-sensitive in HTTP dates; a named zone other than GMT
        // is understood nowhere.
        DateCase{"sun, 06 Nov 1994 08:49:37 GMT", "none"},
        DateCase{"Sun, 06 NOV 1994 08:49:37 GMT", "none"},
        DateCase{"Sun, 06 Nov 1994 08:49:37 GMT trailing", "none"},
        DateCase{"Sun, 06 Nov 1994 08:49 GMT", "none"},
        DateCase{"Tue, 1 Jul 2003 10:52:37 EST", "none"},
        // Numeric zones: the sign is applied in the right direction.
        DateCase{"Sat, 1 Mar 2025 21:30:00 -0300", "2025-03-02T00:30:00Z"},
        DateCase{"Sat, 1 Mar 2025 02:15:00 +0530", "2025-02-28T20:45:00Z"},
        DateCase{"1 Mar 2025 21:30 -0300", "2025-03-02T00:30:00Z"},
        DateCase{"Tue, 1 Jul 2003 10:52:37 +0200 (CEST)", "2003-07-01T08:52:37Z"},
        DateCase{"Tue,1 Jul 2003 10:52:37 +0200", "2003-07-01T08:52:37Z"},
        DateCase{"1 JUL 2003 10:52:37 +0200", "2003-07-01T08:52:37Z"},
        DateCase{"1 Jux 2003 10:52:37 +0200", "none"},
        // Two-digit years.
        DateCase{"1 Jan 99 00:00:00 +0000", "1999-01-01T00:00:00Z"},
        DateCase{"1 Jan 05 00:00:00 +0000", "2005-01-01T00:00:00Z"},
        DateCase{"1 Jan 69 00:00:00 +0000", "2069-01-01T00:00:00Z"},
        DateCase{"1 Jan 70 00:00:00 +0000", "1970-01-01T00:00:00Z"},
        // Values beyond their range carry over.
        DateCase{"31 Apr 2025 10:00:00 +0000", "2025-05-01T10:00:00Z"},
        DateCase{"29 Feb 2025 10:00:00 +0000", "2025-03-01T10:00:00Z"},
        DateCase{"29 Feb 2024 10:00:00 +0000", "2024-02-29T10:00:00Z"},
        DateCase{"31 Dec 2024 24:00:60 +0000", "2025-01-01T00:01:00Z"},
        // IMAP INTERNALDATE, including the space-padded day.
        DateCase{"17-Jul-1996 02:44:25 -0700", "1996-07-17T09:44:25Z"},
        DateCase{" 6-Nov-1994 08:49:37 +0100", "1994-11-06T07:49:37Z"},
        DateCase{"06-Nov-1994 08:49:37 +0100 x", "none"},
        // Nothing usable.
        DateCase{"", "none"},
        DateCase{"   ", "none"},
        DateCase{"ontem", "none"},
        DateCase{"2025-03-01T12:00:00Z", "none"}));

TEST(MailMonthNumber, KnowsTheEnglishAbbreviationsInAnyCase)
{
    EXPECT_EQ(mailMonthNumber(QStringLiteral("jan")), 1);
    EXPECT_EQ(mailMonthNumber(QStringLiteral("MAY")), 5);
    EXPECT_EQ(mailMonthNumber(QStringLiteral("Dec")), 12);
    // A Portuguese abbreviation is no match, even though the displayed texts are in that language.
    EXPECT_EQ(mailMonthNumber(QStringLiteral("fev")), std::nullopt);
    // The whole text must be the abbreviation; a longer text that begins with one is rejected.
    EXPECT_EQ(mailMonthNumber(QStringLiteral("janu")), std::nullopt);
    // U+017F LATIN SMALL LETTER LONG S folds to "s" under Unicode rules.
    EXPECT_EQ(mailMonthNumber(QStringLiteral("\u017Fep")), std::nullopt);
}

// 12:00 local time (UTC-3) on the first of March 2025.
const QDateTime kNow = QDateTime(QDate(2025, 3, 1), QTime(15, 0), Qt::UTC);

// The fallback is a second date text, tried when the first one is empty or cannot be parsed.
struct DisplayCase {
    const char *date;
    const char *fallback;
    const char *expected;
};

class FormatMailDisplayTime : public ::testing::TestWithParam<DisplayCase> {};

// The day is compared after conversion to local time, and with its year. With kNow on 1 March
// 2025, 01:00 UTC on 2 March is 22:00 on the same local day and shows as a time, whereas noon on 1
// March 2024 shows as "01/03" although day and month agree.
TEST_P(FormatMailDisplayTime, ShowsTimeForTodayElseDayAndMonth)
{
    const DisplayCase &c = GetParam();
    EXPECT_EQ(formatMailDisplayTime(QString::fromUtf8(c.date), QString::fromUtf8(c.fallback), kNow),
              QString::fromUtf8(c.expected))
        << c.date << " / " << c.fallback;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatMailDisplayTime,
    ::testing::Values(
        DisplayCase{"Sat, 1 Mar 2025 13:05:00 +0000", "", "10:05"},
        // Still the first of March in local time although the second in UTC.
        DisplayCase{"Sun, 2 Mar 2025 01:00:00 +0000", "", "22:00"},
        // The first of March in UTC, but the last of February locally.
        DisplayCase{"Sat, 1 Mar 2025 02:00:00 +0000", "", "28/02"},
        DisplayCase{"Fri, 28 Feb 2025 12:00:00 -0300", "", "28/02"},
        DisplayCase{"Fri, 1 Mar 2024 12:00:00 -0300", "", "01/03"},
        DisplayCase{"Sat, 1 Mar 2025 12:00:00 -0300", "", "12:00"},
        DisplayCase{"broken", "01-Mar-2025 09:07:00 -0300", "09:07"},
        DisplayCase{"", "05-Jan-2025 09:07:00 -0300", "05/01"},
        DisplayCase{"broken", "also broken", ""}));

// Leaves out the third argument, so the clock is read inside the call and the expected value
// cannot be a fixed string.
TEST(FormatMailDisplayTime, DefaultNowIsTheCurrentTime)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The C locale gives English month names whatever the system language, and the parser knows no
    // others. The literal +0000 is correct because the reading was taken in UTC.
    const QString date = QLocale::c().toString(now, QStringLiteral("d MMM yyyy HH:mm:ss")) + QStringLiteral(" +0000");
    const QString shown = formatMailDisplayTime(date);
    // Midnight may pass between the two readings; then the day is shown.
    const QString timeOfDay = now.toLocalTime().toString(QStringLiteral("HH:mm"));
    // Both candidates come from the first reading, so the time of day cannot drift when a minute
    // passes before the call.
    const QString dayAndMonth = now.toLocalTime().toString(QStringLiteral("dd/MM"));
    EXPECT_TRUE(shown == timeOfDay || shown == dayAndMonth) << shown.toStdString();
}

// Fills in just the three fields that these tests vary; the rest of the message keeps its default
// values.
MailMessage messageWith(const QString &receivedAt, const QString &rawBody, const QString &time)
{
    MailMessage message;
    message.receivedAt = receivedAt;
    message.rawBody = rawBody;
    message.time = time;
    return message;
}

// Fractions of three and of six digits are both accepted and do not show in the result. In the
// last case the two sources lie months apart, so the expected text reveals which one was used:
// 23:59 UTC is 20:59 local time on the same day.
TEST(FormatMailDetailDateTime, ReadsReceivedAtInLocalTime)
{
    EXPECT_EQ(formatMailDetailDateTime(messageWith(QStringLiteral("2025-03-01T12:05:00.000Z"), {}, {})),
              QStringLiteral("01/03/2025 às 09:05"));
    EXPECT_EQ(formatMailDetailDateTime(messageWith(QStringLiteral("2025-03-01T12:05:00.123456Z"), {}, {})),
              QStringLiteral("01/03/2025 às 09:05"));
    // receivedAt wins over the Date header.
    EXPECT_EQ(formatMailDetailDateTime(messageWith(QStringLiteral("2025-12-31T23:59:00.000Z"),
                                                   QStringLiteral("Date: Sat, 1 Mar 2025 09:05:00 -0300\n\nx"),
                                                   {})),
              QStringLiteral("31/12/2025 às 20:59"));
}

// The sources are tried in the order receivedAt, Date header, stored time. A source that is
// present but unparseable counts as absent, and the stored time is returned as it stands, without
// being read as a date.
TEST(FormatMailDetailDateTime, FallsBackToTheDateHeaderThenToTheStoredTime)
{
    const QString raw = QStringLiteral("From: a@example.com\nDate: Sat, 1 Mar 2025 09:05:00 -0300\n\nCorpo\n");
    EXPECT_EQ(formatMailDetailDateTime(messageWith({}, raw, QStringLiteral("01/03"))),
              QStringLiteral("01/03/2025 às 09:05"));
    EXPECT_EQ(formatMailDetailDateTime(messageWith(QStringLiteral("not a date"), raw, QStringLiteral("01/03"))),
              QStringLiteral("01/03/2025 às 09:05"));
    // A Date line in the body is not the header.
    EXPECT_EQ(formatMailDetailDateTime(messageWith(
                  {}, QStringLiteral("From: a@example.com\n\nDate: Sat, 1 Mar 2025 09:05:00 -0300\n"),
                  QStringLiteral("ontem"))),
              QStringLiteral("ontem"));
    EXPECT_EQ(formatMailDetailDateTime(messageWith({}, QStringLiteral("Date: whenever\n\n"), QStringLiteral("10:00"))),
              QStringLiteral("10:00"));
}

} // namespace
