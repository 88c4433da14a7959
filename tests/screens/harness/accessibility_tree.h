#pragma once

// What a screen reader would be told about a window, read in process through
// Qt's accessibility interfaces: every node below the window with its role,
// name, state and object name. Tests look controls up by their accessible name
// and check that decoration (icon glyphs) and secrets stay out. The tree is a
// list of nodes in depth-first order, so it can also be walked as one.

#include <QAccessible>
#include <QList>
#include <QQuickWindow>
#include <QString>
#include <QStringList>

#include <optional>

struct AccessibleNode {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString objectName;  // of the item behind the node, for failure messages
    QString description;
    QString value;    // the Value text (a field's content, a slider's position)
    QString content;  // what the text interface hands out, if the node has one
    bool password = false;
    bool focusable = false;
    bool invisible = false;
    int depth = 0;  // 0: the window's direct children
};

struct AccessibilityTree : QList<AccessibleNode> {
    // The first visible node with exactly this name.
    std::optional<AccessibleNode> findByName(const QString &name) const
    {
        for (const AccessibleNode &node : *this) {
            if (!node.invisible && node.name == name)
                return node;
        }
        return std::nullopt;
    }

    // The visible nodes of this role.
    QList<AccessibleNode> withRole(QAccessible::Role role) const
    {
        QList<AccessibleNode> found;
        for (const AccessibleNode &node : *this) {
            if (!node.invisible && node.role == role)
                found.append(node);
        }
        return found;
    }

    // Whether any node, visible or not, tells `text` in any way (name,
    // description, value or text content): for decoration that must stay
    // silent and secrets that must not leak.
    bool containsText(const QString &text) const
    {
        for (const AccessibleNode &node : *this) {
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
        for (const AccessibleNode &node : *this) {
            lines.append(QString(node.depth * 2, QLatin1Char(' ')) + QString::number(int(node.role), 16)
                         + QStringLiteral(" \"") + node.name + QLatin1Char('"')
                         + (node.password ? QStringLiteral(" [password]") : QString())
                         + (node.invisible ? QStringLiteral(" [invisible]") : QString())
                         + (node.objectName.isEmpty() ? QString() : QStringLiteral(" #") + node.objectName));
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
        AccessibleNode node;
        node.role = child->role();
        node.name = child->text(QAccessible::Name);
        if (const QObject *object = child->object())
            node.objectName = object->objectName();
        node.invisible = state.invisible;
        node.description = child->text(QAccessible::Description);
        node.value = child->text(QAccessible::Value);
        if (QAccessibleTextInterface *text = child->textInterface())
            node.content = text->text(0, text->characterCount());
        node.password = state.passwordEdit;
        node.focusable = state.focusable;
        if (const QObject *object = child->object())
            node.objectName = object->objectName();
        node.depth = depth;
        tree.append(node);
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
