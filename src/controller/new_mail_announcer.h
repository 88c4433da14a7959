#pragma once

// Tells the user about mail that automatic checks bring while the window is
// not the active one: one desktop notice per check, and the count of such
// arrivals in the window title ("TAVRIMAIL (3)") until the window is active
// again.

#include "controller/desktop_notifier.h"
#include "records/mail_records.h"

#include <QObject>

#include <memory>

class NewMailAnnouncer : public QObject {
    Q_OBJECT
    Q_PROPERTY(int unseenCount READ unseenCount NOTIFY unseenCountChanged)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY unseenCountChanged)
public:
    explicit NewMailAnnouncer(std::shared_ptr<DesktopNotifier> notifier, QObject *parent = nullptr);

    // The window became active (clears the count) or went to the background.
    void setWindowActive(bool active);
    bool windowActive() const { return m_windowActive; }

    // What one automatic check brought into Entrada.
    void announce(const QList<MailMessage> &arrivals);

    int unseenCount() const { return m_unseen; }
    QString windowTitle() const;

    // The notice's texts for these arrivals (none for an empty list).
    static NewMailNotice noticeFor(const QList<MailMessage> &arrivals);
    // Text safe where the notification service reads markup.
    static QString escapeMarkup(const QString &text);

signals:
    void unseenCountChanged();
    // The user clicked a notice: show this message (its server key).
    void openRequested(QString serverKey);

private:
    std::shared_ptr<DesktopNotifier> m_notifier;
    bool m_windowActive = true;
    int m_unseen = 0;
};
