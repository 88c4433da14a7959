/*
 * Sends notices to the desktop over D-Bus without waiting, and routes the service's signals back
 * to the latest callback. The id in the service's reply links the two: the next notice passes it
 * along to replace the old one, and incoming signals are compared with it.
 */
#include "app/freedesktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected()) return;
    m_bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this, SLOT(onClosed(uint, uint)));
}

void FreedesktopNotifier::show(NewMailNotice notice, std::function<void()> onActivated)
{
    if (!m_bus.isConnected()) return;
    m_onActivated = std::move(onActivated);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    // Started on demand by the bus only if a desktop provides one; absent,
    // the call just fails.
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("tavrimail")},
                            {QStringLiteral("category"), QStringLiteral("email.arrived")}};
    // The order and types of these arguments must fit Notify. An m_shownId of 0 asks for a new
    // notice; the action list pairs a key with its label, and -1 leaves the display time to the
    // service.
    call << QStringLiteral("TAVRIMAIL") << m_shownId << QStringLiteral("tavrimail") << notice.summary << notice.body
         << QStringList{QStringLiteral("default"), QStringLiteral("Abrir")} << hints << qint32(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    QPointer<FreedesktopNotifier> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [self](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        // An error reply leaves m_shownId as it was.
        const QDBusPendingReply<uint> reply = *finished;
        if (self && reply.isValid()) self->m_shownId = reply.value();
    });
}

void FreedesktopNotifier::onActionInvoked(uint id, const QString &action)
{
    // Signals can concern other programs' notices: with 7 shown, an action for 9 is ignored.
    if (id == 0 || id != m_shownId || action != QLatin1String("default") || !m_onActivated) return;
    // Copied because the callback may call show(), which would replace m_onActivated while it
    // runs.
    const std::function<void()> activated = m_onActivated;
    activated();
}

void FreedesktopNotifier::onClosed(uint id, uint)
{
    // With the id cleared, the next show() asks for a new notice.
    if (id != 0 && id == m_shownId) m_shownId = 0;
}
