#pragma once

// Reads the accessibility tree of a window in process, as a screen reader
// would receive it: every node with its role, name and state.

#include <QAccessible>
#include <QList>
#include <QQuickWindow>
#include <QString>

struct AccessibleNode {
    QAccessible::Role role;
    QString name;
    QString objectName;
    bool invisible = false;
};

inline QList<AccessibleNode> readAccessibilityTree(QQuickWindow *window)
{
    QList<AccessibleNode> nodes;
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
    if (!root) return nodes;
    QList<QAccessibleInterface *> pending{root};
    while (!pending.isEmpty()) {
        QAccessibleInterface *node = pending.takeFirst();
        if (!node || !node->isValid()) continue;
        const QObject *object = node->object();
        nodes.append({node->role(), node->text(QAccessible::Name), object ? object->objectName() : QString(),
                      bool(node->state().invisible)});
        for (int i = 0; i < node->childCount(); ++i) pending.append(node->child(i));
    }
    return nodes;
}
