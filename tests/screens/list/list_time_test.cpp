// A row's time text is worked out when shown, from receivedAt and the clock:
// mail of today shows its time, and the same row shows its date once the day
// has passed (the stored time text stays as it was).

#include "mime/mail_dates.h"
#include "screens/list/message_list_model.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

QDateTime localAt(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

MailMessage receivedAt(const QDateTime &moment, QString storedTime)
{
    MailMessage message;
    message.uid = 7;
    message.subject = QStringLiteral("Reunião");
    message.time = std::move(storedTime);
    message.receivedAt = moment.toUTC().toString(Qt::ISODateWithMs);
    return message;
}

TEST(ListTime, TodayShowsTheTimeAndLaterDaysTheDate)
{
    const QDateTime received = localAt(2026, 3, 9, 10, 30);
    const MailMessage message = receivedAt(received, QStringLiteral("10:30"));
    struct Case {
        QDateTime now;
        QString expected;
    };
    const QList<Case> cases = {
        {localAt(2026, 3, 9, 23, 59), QStringLiteral("10:30")},
        {localAt(2026, 3, 10, 0, 0), QStringLiteral("09/03")},
        {localAt(2026, 3, 16, 9, 0), QStringLiteral("09/03")},
    };
    for (const Case &c : cases) EXPECT_EQ(mailListTimeText(message, c.now), c.expected) << c.now.toString().toStdString();
}

TEST(ListTime, WithoutAUsableReceivedAtTheStoredTextStays)
{
    MailMessage message;
    message.time = QStringLiteral("Agora");
    EXPECT_EQ(mailListTimeText(message, QDateTime::currentDateTime()), QStringLiteral("Agora"));
    message.receivedAt = QStringLiteral("   ");
    EXPECT_EQ(mailListTimeText(message, QDateTime::currentDateTime()), QStringLiteral("Agora"));
    message.receivedAt = QStringLiteral("not a date");
    EXPECT_EQ(mailListTimeText(message, QDateTime::currentDateTime()), QStringLiteral("Agora"));
}

TEST(ListTime, ModelRowsFollowTheClockWhenTheDayChanges)
{
    QDateTime now = localAt(2026, 3, 9, 18, 0);
    MessageListModel model(nullptr, [&now] { return now; });
    const MailMessage message = receivedAt(localAt(2026, 3, 9, 10, 30), QStringLiteral("10:30"));
    model.setMessages({makeMessageRef(message)});
    const QModelIndex row = model.index(0);
    EXPECT_EQ(model.data(row, MessageListModel::TimeTextRole).toString(), QStringLiteral("10:30"));

    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    now = localAt(2026, 3, 10, 0, 0);
    model.refreshTimes();
    ASSERT_EQ(changes.count(), 1);
    EXPECT_TRUE(changes[0][2].value<QList<int>>().contains(MessageListModel::TimeTextRole));
    EXPECT_EQ(model.data(row, MessageListModel::TimeTextRole).toString(), QStringLiteral("09/03"));
    // The record keeps the time text it was built with.
    EXPECT_EQ(model.messageAt(0)->time, QStringLiteral("10:30"));
}

} // namespace
