#include "screens/controls/control_activation.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QtQml/qqml.h>

namespace {

// The accessibility attached object of an item (the one QML's "Accessible."
// writes to), made when it does not exist yet. Its type is private to Qt
// Quick, so it is found through the attached object of an item whose QML
// already made one: the first item of any view that names itself.
QObject *accessibleAttachedOf(QQuickItem *item)
{
    static const QMetaObject *attachedType = nullptr;
    const auto isAccessibleAttached = [](const QObject *candidate) {
        return qstrcmp(candidate->metaObject()->className(), "QQuickAccessibleAttached") == 0;
    };
    for (QObject *child : item->children()) {
        if (isAccessibleAttached(child)) {
            attachedType = child->metaObject();
            return child;
        }
    }
    if (!attachedType) {
        // Any item of the scene with a name set from QML carries one.
        QQuickItem *root = item;
        while (root->parentItem()) root = root->parentItem();
        const QList<QQuickItem *> items = root->findChildren<QQuickItem *>();
        for (const QQuickItem *other : items) {
            for (const QObject *child : other->children()) {
                if (isAccessibleAttached(child)) {
                    attachedType = child->metaObject();
                    break;
                }
            }
            if (attachedType) break;
        }
    }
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
