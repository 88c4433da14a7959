#pragma once

// The accessibility node of an item that speaks for a control Qt Quick
// describes badly (a password field, a message row): a leaf below the
// nearest item that lists it, with the item's window and on-screen box.
// Subclasses give the role, state, texts and, where they have them, actions.

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>

class StandInAccessible : public QAccessibleObject {
public:
    explicit StandInAccessible(QQuickItem *item) : QAccessibleObject(item) {}

    QQuickItem *item() const { return static_cast<QQuickItem *>(object()); }

    QWindow *window() const override;
    // The nearest item above that lists this node among its children.
    QAccessibleInterface *parent() const override;
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QRect rect() const override;

    // Installs `factory` once, after Qt Quick's own, so it is asked first.
    static void installFactoryOnce(QAccessible::InterfaceFactory factory);
};
