// The pure helpers of the conversation: LIST, SELECT and SEARCH replies, the
// page of UIDs to fetch and the SEARCH date.
#include "imap/imap_authenticator.h"

#include "support/qt_gtest_printers.h"



#include <gtest/gtest.h>

#include <numeric>

#include <time.h>

// Holds tables of literal inputs and exact outputs against the helpers, with no socket or event
// loop. Replies are plain string lists, so a case can hold malformed, missing or repeated lines.
// The results build on one another: parseSearchUids lets zero and negative numbers through, and
// nextMissingUidPage drops them along with the UIDs already known. The date tests depend on the
// time zone of the process, which the last one changes and puts back.
TEST(FindSpamMailbox, FlagWinsOverNamesAndFirstNameMatchWinsOtherwise)
{
    struct Case {
        const char *name;
        QStringList reply;
        std::optional<QString> mailbox;
    };
    // A name match cannot be returned at once, since a later line may carry the flag: INBOX.spam
    // comes first, yet Lixo wins. Names match on a whole part, so Archive/Junk counts while Spammy
    // and nojunk do not.
    const Case cases[] = {
        {"flag beats an earlier name match",
         {R"(* LIST (\HasNoChildren) "." "INBOX.spam")", R"(* LIST (\HasNoChildren \Junk) "." "Lixo")",
          "a002 OK LIST completed"},
         "Lixo"},
        {"first of two name matches",
         {R"(* LIST () "/" "Archive/Junk")", R"(* LIST () "/" "Spam")", "a002 OK"}, "Archive/Junk"},
        {"flag in any letter case", {R"(* LIST (\junk) "/" Bulk)", "a002 OK"}, "Bulk"},
        {"names compared without case", {R"(* LIST () "/" "JUNK")"}, "JUNK"},
        {"no candidate", {R"(* LIST () "/" "INBOX")", R"(* LIST () "/" "Spammy")", R"(* LIST () "/" "nojunk")"},
         std::nullopt},
        {"only exact-case LIST lines count", {R"(* list (\Junk) "/" "Junk")", R"(*  LIST () "/" "Spam")"},
         std::nullopt},
        {"a flag mentioned in a non-LIST line is ignored", {R"(* LSUB (\Junk) "/" "Junk")"}, std::nullopt},
        {"empty reply", {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findSpamMailbox(c.reply), c.mailbox);
    }
}

TEST(MailboxNameFromListLine, TakesTheLastTokenAndUndoesQuoting)
{
    // A quoted empty name is a result, the empty string, while a blank line has no token and gives
    // nullopt. The raw strings keep their backslashes, so the parser sees the escapes as a server
    // sends them.
    const std::pair<QString, std::optional<QString>> cases[] = {
        {R"(* LIST (\HasNoChildren) "/" "INBOX")", "INBOX"},
        {R"(* LIST () "/" "Caixa de \"Spam\"")", "Caixa de \"Spam\""},
        {R"(* LIST () "/" "back\\slash")", "back\\slash"},
        {R"(* LIST () "." INBOX.Junk   )", "INBOX.Junk"},
        {R"(* LIST () "/" "com espaço")", "com espaço"},
        {R"(* LIST () "/" "")", ""},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const auto &[line, name] : cases)
        EXPECT_EQ(TavriImap::mailboxNameFromListLine(line), name) << line.toStdString();
}

TEST(ParseExists, FirstExistsLineGivesTheCount)
{
    // Zero stands both for an empty mailbox and for a reply without an EXISTS line, so the count
    // alone cannot tell them apart. The line must start with the asterisk: one leading space is
    // enough to make it not count.
    const std::pair<QStringList, qint64> cases[] = {
        {{"* FLAGS (\\Seen)", "* 172 EXISTS", "* 3 EXISTS", "a003 OK"}, 172},
        {{"* 0 exists", "a003 OK"}, 0},
        {{"* 5 Exists"}, 5},
        {{"* OK [UIDVALIDITY 1] EXISTS 9", "a003 NO no such mailbox"}, 0},
        {{" * 4 EXISTS"}, 0},
        {{}, 0},
    };
    for (const auto &[reply, count] : cases)
        EXPECT_EQ(TavriImap::parseExists(reply), count) << reply.join(" | ").toStdString();
}

TEST(ParseSearchUids, FirstSearchLineSplitAtBlanksDroppingNonNumbers)
{
    // In the fourth case x, 0x1F, 2abc and the twenty-digit number are dropped because none is a
    // decimal number that fits in qint64. The order of the server is kept, as 3, 1, 2 shows.
    const std::pair<QStringList, QList<qint64>> cases[] = {
        {{"* SEARCH 3 1 2", "a003 OK"}, {3, 1, 2}},
        {{"* search  7\t8  ", "* SEARCH 9"}, {7, 8}},
        {{"* SEARCH", "a003 OK"}, {}},
        {{"* SEARCH 1 x 0x1F 2abc -4 0 99999999999999999999 5"}, {1, -4, 0, 5}},
        {{"* 3 EXISTS", "a003 OK"}, {}},
    };
    for (const auto &[reply, uids] : cases)
        EXPECT_EQ(TavriImap::parseSearchUids(reply), uids) << reply.join(" | ").toStdString();
}

TEST(NextMissingUidPage, NewestTwentyUnknownPositiveUidsAscending)
{
    // With 1 to 45 all unknown, the highest twenty are 26 to 45. Once 44 and 45 are known the
    // highest left is 43, so the page becomes 24 to 43.
    QList<qint64> fortyFive(45);
    std::iota(fortyFive.begin(), fortyFive.end(), 1);
    QList<qint64> top20(20);
    std::iota(top20.begin(), top20.end(), 26);
    QList<qint64> below44(20);
    std::iota(below44.begin(), below44.end(), 24);

    struct Case {
        const char *name;
        QList<qint64> uids;
        QSet<qint64> known;
        QList<qint64> page;
    };
    const Case cases[] = {
        {"45 unknown give the 20 highest", fortyFive, {}, top20},
        {"known ones are skipped", fortyFive, {44, 45}, below44},
        {"few unknown are all taken, sorted", {9, 3, 7, 5, 1}, {}, {1, 3, 5, 7, 9}},
        {"zero and negatives never fetched", {0, -3, 4, -1}, {}, {4}},
        {"everything known", {1, 2}, {1, 2}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextMissingUidPage(c.uids, c.known), c.page);
    }
}

TEST(ImapSearchDate, DayWithoutZeroEnglishMonthFourDigitYearInLocalTime)
{
    // The names are spelled out here so that the expected text does not follow the locale of the
    // machine.
    const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int month = 1; month <= 12; ++month) {
        const QDateTime moment(QDate(2024, month, 5), QTime(12, 0));
        EXPECT_EQ(TavriImap::imapSearchDate(moment), QStringLiteral("5-%1-2024").arg(months[month - 1]));
    }
    EXPECT_EQ(TavriImap::imapSearchDate(QDateTime(QDate(987, 12, 31), QTime(8, 0))), "31-Dec-0987");
}

TEST(ImapSearchDate, UsesTheLocalCalendarDay)
{
    // A null array means TZ was not set at all, which differs from set but empty; the restore
    // below needs that difference.
    const QByteArray savedZone = qgetenv("TZ");
    qputenv("TZ", "<-03>3");  // three hours behind UTC, no daylight saving
    // Makes the C library read TZ again; changing the variable alone may leave the former zone in
    // use.
    tzset();
    // 01:00 UTC on 5 March is 22:00 on 4 March in this zone, so formatting the UTC day would give
    // 5-Mar-2024.
    const QDateTime lateUtc(QDate(2024, 3, 5), QTime(1, 0), Qt::UTC);
    const QString date = TavriImap::imapSearchDate(lateUtc);
    if (savedZone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", savedZone);
    tzset();
    // Compared only after the zone is restored; the date itself was computed while the test zone
    // was in force.
    EXPECT_EQ(date, "4-Mar-2024");
}
