#pragma once

// What a screen reader would be told about a window, read in process through
// Qt's accessibility interfaces: every node below the window with its role,
// name and whether it is a password field. Tests look controls up by their
// accessible name and check that decoration (icon glyphs) stays out.

#include <QAccessible>
#include <QList>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

#include <optional>

struct AccessibleNode {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QString value;    // the Value text (a field's content, a slider's position)
    QString content;  // what the text interface hands out, if the node has one
    bool password = false;
    bool focusable = false;
    bool invisible = false;  // always false: invisible nodes are left out
    QString objectName;      // of the object behind the node, for messages
    int depth = 0;  // 0: the window's direct children
};

struct AccessibilityTree {
    QList<AccessibleNode> nodes;

    // For tests that walk the nodes as a plain list.
    operator QList<AccessibleNode>() const { return nodes; }

    // The first node with exactly this name.
    std::optional<AccessibleNode> findByName(const QString &name) const
    {
        for (const AccessibleNode &node : nodes) {
            if (node.name == name)
                return node;
        }
        return std::nullopt;
    }

    QList<AccessibleNode> withRole(QAccessible::Role role) const
    {
        QList<AccessibleNode> found;
        for (const AccessibleNode &node : nodes) {
            if (node.role == role)
                found.append(node);
        }
        return found;
    }

    // Whether any node tells `text` in any way (name, description, value or
    // text content): for decoration that must stay silent and secrets that
    // must not leak.
    bool containsText(const QString &text) const
    {
        for (const AccessibleNode &node : nodes) {
            if (node.name.contains(text) || node.description.contains(text) || node.value.contains(text)
                || node.content.contains(text))
                return true;
        }
        return false;
    }

    // One line per node ("  Button "Fechar""), for failure messages.
    QString dump() const
    {
        QStringList lines;
        for (const AccessibleNode &node : nodes) {
            lines.append(QString(node.depth * 2, QLatin1Char(' ')) + QString::number(int(node.role), 16)
                         + QStringLiteral(" \"") + node.name + QLatin1Char('"')
                         + (node.password ? QStringLiteral(" [password]") : QString()));
        }
        return lines.join(QLatin1Char('\n'));
    }
};

namespace accessibility_detail {

inline void collect(QAccessibleInterface *parent, int depth, AccessibilityTree &tree)
{
    if (depth > 64)
        return;  // a cycle would be a bug in the tree; stop rather than hang
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface *child = parent->child(i);
        if (!child || !child->isValid())
            continue;
        const QAccessible::State state = child->state();
        if (state.invisible)
            continue;
        AccessibleNode node;
        node.role = child->role();
        node.name = child->text(QAccessible::Name);
        node.description = child->text(QAccessible::Description);
        node.value = child->text(QAccessible::Value);
        if (QAccessibleTextInterface *text = child->textInterface())
            node.content = text->text(0, text->characterCount());
        node.password = state.passwordEdit;
        node.focusable = state.focusable;
        if (const QObject *object = child->object())
            node.objectName = object->objectName();
        node.depth = depth;
        tree.nodes.append(node);
        collect(child, depth + 1, tree);
    }
}

} // namespace accessibility_detail

// Turns accessibility on for this process (no screen reader needed) and reads
// the tree of `window` as it is now.
inline AccessibilityTree readAccessibilityTree(QQuickWindow *window)
{
    QAccessible::setActive(true);
    AccessibilityTree tree;
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
    if (root)
        accessibility_detail::collect(root, 0, tree);
    return tree;
}
