#include "screens/controls/control_activation.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqml.h>

namespace {

bool isAccessibleAttached(const QObject *candidate)
{
    return qstrcmp(candidate->metaObject()->className(), "QQuickAccessibleAttached") == 0;
}

// The type of the accessibility attached objects, taken from the first item
// below `item` whose QML made one.
const QMetaObject *accessibleAttachedTypeBelow(QQuickItem *item)
{
    if (!item) return nullptr;
    for (const QObject *child : item->children())
        if (isAccessibleAttached(child)) return child->metaObject();
    for (QQuickItem *child : item->childItems())
        if (const QMetaObject *type = accessibleAttachedTypeBelow(child)) return type;
    return nullptr;
}

// The accessibility attached object of an item (the one QML's "Accessible."
// writes to), made when it does not exist yet. Its type is private to Qt
// Quick, so it is found through the attached object of an item whose QML
// already made one (any view names some of its items).
QObject *accessibleAttachedOf(QQuickItem *item)
{
    static const QMetaObject *attachedType = nullptr;
    for (QObject *child : item->children()) {
        if (isAccessibleAttached(child)) {
            attachedType = child->metaObject();
            return child;
        }
    }
    if (!attachedType && item->window()) attachedType = accessibleAttachedTypeBelow(item->window()->contentItem());
    if (!attachedType) return nullptr;
    const QQmlAttachedPropertiesFunc make = qmlAttachedPropertiesFunction(item, attachedType);
    return make ? qmlAttachedPropertiesObject(item, make, true) : nullptr;
}

} // namespace

void ControlActivation::activate(QQuickItem *control)
{
    if (!control || !control->isEnabled() || !control->isVisible()) return;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(control, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QCoreApplication::sendEvent(control, &release);
}

void ControlActivation::nameItem(QQuickItem *item, const QString &name, const QString &description)
{
    if (!item) return;
    QObject *attached = accessibleAttachedOf(item);
    if (!attached) return;
    attached->setProperty("name", name);
    attached->setProperty("description", description);
}
