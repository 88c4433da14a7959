#include "screens/controls/stand_in_accessible.h"

#include <QMutex>
#include <QMutexLocker>
#include <QQuickWindow>
#include <QSet>

QWindow *StandInAccessible::window() const { return item()->window(); }

QAccessibleInterface *StandInAccessible::parent() const
{
    // Items that have no node, or whose node does not list this one, are passed over; the window
    // is the last resort.
    for (QQuickItem *above = item()->parentItem(); above; above = above->parentItem()) {
        QAccessibleInterface *candidate = QAccessible::queryAccessibleInterface(above);
        if (candidate && candidate->indexOfChild(this) >= 0) return candidate;
    }
    return item()->window() ? QAccessible::queryAccessibleInterface(item()->window()) : nullptr;
}

QRect StandInAccessible::rect() const
{
    const QQuickItem *shown = item();
    if (!shown->window()) return {};
    const QRectF scene = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
    return QRect(shown->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

void StandInAccessible::installFactoryOnce(QAccessible::InterfaceFactory factory)
{
    static QMutex lock;
    static QSet<QAccessible::InterfaceFactory> installed;
    QMutexLocker locked(&lock);
    // Items call this from their constructors, so repeated calls with the same function must end
    // here.
    if (installed.contains(factory)) return;
    installed.insert(factory);
    QAccessible::installFactory(factory);
}
