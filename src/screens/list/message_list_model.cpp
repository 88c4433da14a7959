/*
 * Presents message records as rows, with texts derived on request in data(). setMessages() and
 * setSelected() change the rows and the mark independently, so a selected message may be absent
 * from the list. Time texts are computed against m_now, a stored reading of the clock; a one-shot
 * timer renews it after local midnight, redraws the times and arms itself again.
 */
#include "screens/list/message_list_model.h"

#include "mime/mail_dates.h"

namespace {

QString accessibleRowName(const MailMessage &message, const QString &timeText)
{
    // An unread message with an attachment reads "Não lido. S, T, com anexo, 09:30" for sender S
    // and subject T.
    QString name = message.unread ? QStringLiteral("Não lido. ") : QString();
    name += message.sender + QStringLiteral(", ") + message.subject;
    if (message.hasAttachments()) name += QStringLiteral(", com anexo");
    if (!timeText.isEmpty()) name += QStringLiteral(", ") + timeText;
    return name;
}

} // namespace

MessageListModel::MessageListModel(QObject *parent, Clock clock)
    : DiffableListModel(parent), m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    // Read before scheduleDayChange(), which measures the wait from m_now.
    m_now = m_clock();
    m_dayTimer.setSingleShot(true);
    m_dayTimer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_dayTimer, &QTimer::timeout, this, &MessageListModel::refreshTimes);
    scheduleDayChange();
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString MessageListModel::rowKey(const MailMessage &message)
{
    return QString::number(message.uid) + QLatin1Char('-') + message.subject + QLatin1Char('-') + message.time;
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const MessageRef &ref = m_rows[index.row()];
    const MailMessage &message = *ref;
    switch (role) {
    case Qt::DisplayRole:
    case SubjectRole: return message.subject;
    case SenderRole: return message.sender;
    case SenderEmailRole: return message.senderEmail;
    case PreviewRole: return message.preview;
    // Uses the stored m_now rather than the clock, so all rows are worded against the same moment.
    case TimeTextRole: return mailListTimeText(message, m_now);
    case UnreadRole: return message.unread;
    case HasAttachmentsRole: return message.hasAttachments();
    case InitialsRole: return message.senderInitials();
    case SelectedRole: return m_selected && ref == m_selected;
    case RowKeyRole: return rowKey(message);
    case FolderRole: return message.folder;
    case AccessibleNameRole: return accessibleRowName(message, mailListTimeText(message, m_now));
    default: return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {
        {SenderRole, "sender"},
        {SenderEmailRole, "senderEmail"},
        {SubjectRole, "subject"},
        {PreviewRole, "preview"},
        {TimeTextRole, "timeText"},
        {UnreadRole, "unread"},
        {HasAttachmentsRole, "hasAttachments"},
        {InitialsRole, "initials"},
        {SelectedRole, "selected"},
        {RowKeyRole, "rowKey"},
        {FolderRole, "folder"},
        {AccessibleNameRole, "accessibleName"},
    };
}

MessageRef MessageListModel::messageAt(int row) const
{
    if (row < 0 || row >= m_rows.size()) return {};
    return m_rows[row];
}

int MessageListModel::rowOf(const MessageRef &message) const
{
    if (!message) return -1;
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i] == message) return int(i);
    return -1;
}

void MessageListModel::setMessages(const MessageList &messages)
{
    const int before = count();
    // The first function identifies the record object by its address, the second the row by its
    // key. An edited copy has a new address but can keep its key. Both row functions and data()
    // need non-null references in the list.
    updateRows(
        m_rows, messages, [](const MessageRef &ref) { return static_cast<const void *>(ref.get()); },
        [](const MessageRef &ref) { return rowKey(*ref); });
    if (count() != before) emit countChanged();
}

void MessageListModel::setSelected(const MessageRef &selected)
{
    if (selected == m_selected) return;
    // Looked up before m_selected is overwritten. No selection, or a message not in the list,
    // gives -1 and is skipped below.
    const int oldRow = rowOf(m_selected);
    m_selected = selected;
    const int newRow = rowOf(m_selected);
    for (int row : {oldRow, newRow})
        if (row >= 0) emit dataChanged(index(row), index(row), {SelectedRole});
}

void MessageListModel::refreshTimes()
{
    // Renewed before the signal, because views respond by calling data(), which reads m_now.
    m_now = m_clock();
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1), {TimeTextRole, AccessibleNameRole});
    scheduleDayChange();
}

void MessageListModel::scheduleDayChange()
{
    const QDateTime local = m_now.toLocalTime();
    const QDateTime nextMidnight(local.date().addDays(1), QTime(0, 0));
    // The extra second puts the timeout past midnight although the timer is coarse: at 22:00 the
    // wait is 7,201,000 ms. Should it still fire early, refreshTimes() just schedules the
    // remainder, at least one second. The 24-hour cap works the same way on longer waits and keeps
    // the value within int.
    const qint64 wait = std::max<qint64>(1000, local.msecsTo(nextMidnight) + 1000);
    m_dayTimer.start(int(std::min<qint64>(wait, 24LL * 3600 * 1000)));
}
