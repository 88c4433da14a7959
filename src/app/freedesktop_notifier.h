#pragma once

// New-mail notices through the desktop's notification service on the
// session bus (org.freedesktop.Notifications): each notice replaces the one
// this application showed before, and a click on it ("default" action) runs
// the notice's callback. Without a session bus or a service nothing shows
// and nothing fails.

#include "controller/desktop_notifier.h"

#include <QDBusConnection>
#include <QObject>

class FreedesktopNotifier : public QObject, public DesktopNotifier {
    Q_OBJECT
public:
    explicit FreedesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    void show(NewMailNotice notice, std::function<void()> onActivated) override;

private slots:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    uint m_shownId = 0;  // the service's id of the notice shown last; 0: none
    std::function<void()> m_onActivated;
};
