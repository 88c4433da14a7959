#pragma once

// The rows of the message list (and of the search page): one row per message
// record, updated by difference. Row keys are the message's UID, "-", its
// subject, "-", its stored time text, so an edited copy of a record (moved to
// another folder, say) keeps its row and its swipe state.
//
// The time text of a row is worked out when it is shown, from receivedAt and
// the clock, and refreshed when the local day changes.

#include "screen_interface/message_ref.h"
#include "screens/controls/diffable_list_model.h"

#include <QDateTime>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

class MessageListModel : public DiffableListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the home screen")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using Clock = std::function<QDateTime()>;

    enum Role {
        SenderRole = Qt::UserRole + 1,
        SenderEmailRole,
        SubjectRole,
        PreviewRole,
        TimeTextRole,
        UnreadRole,
        HasAttachmentsRole,
        InitialsRole,
        SelectedRole,
        RowKeyRole,
        FolderRole,
        AccessibleNameRole,
    };
    Q_ENUM(Role)

    explicit MessageListModel(QObject *parent = nullptr, Clock clock = {});

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    const MessageList &messages() const { return m_rows; }
    MessageRef messageAt(int row) const;
    int rowOf(const MessageRef &message) const;

    // Follows `messages` by difference; `selected` marks its row.
    void setMessages(const MessageList &messages);
    void setSelected(const MessageRef &selected);

    // Re-reads the clock: rows whose time text depends on the day are
    // redrawn. Runs by itself at each local midnight.
    void refreshTimes();

    static QString rowKey(const MailMessage &message);

signals:
    void countChanged();

private:
    void scheduleDayChange();

    MessageList m_rows;
    MessageRef m_selected;
    Clock m_clock;
    QDateTime m_now;
    QTimer m_dayTimer;
};
