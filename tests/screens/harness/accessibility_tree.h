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
    bool focused = false;
    bool checkable = false;
    bool checked = false;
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

    // The first visible node of this role with exactly this name.
    std::optional<AccessibleNode> findByName(const QString &name, QAccessible::Role role) const
    {
        for (const AccessibleNode &node : *this) {
            if (!node.invisible && node.name == name && node.role == role)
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
                         + (node.checked ? QStringLiteral(" [checked]") : QString())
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
        node.focused = state.focused;
        node.checkable = state.checkable;
        node.checked = state.checked;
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

namespace accessibility_detail {

inline QAccessibleInterface *findNamed(QAccessibleInterface *parent, const QString &name, const QString &objectName,
                                       int depth)
{
    if (depth > 64)
        return nullptr;
    for (int i = 0; i < parent->childCount(); ++i) {
        QAccessibleInterface *child = parent->child(i);
        if (!child || !child->isValid())
            continue;
        if (!child->state().invisible && child->text(QAccessible::Name) == name
            && (objectName.isEmpty() || (child->object() && child->object()->objectName() == objectName)))
            return child;
        if (QAccessibleInterface *found = findNamed(child, name, objectName, depth + 1))
            return found;
    }
    return nullptr;
}

} // namespace accessibility_detail

// The interface of the first visible node named `name` (and, when given,
// made for the item of that objectName), as a screen reader finds it
// (accessibility turned on first), or null.
inline QAccessibleInterface *findAccessible(QQuickWindow *window, const QString &name, const QString &objectName = {})
{
    QAccessible::setActive(true);
    QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window);
    return root ? accessibility_detail::findNamed(root, name, objectName, 0) : nullptr;
}

// The names of the actions a screen reader offers on that node.
inline QStringList accessibleActionNames(QAccessibleInterface *node)
{
    QAccessibleActionInterface *actions = node ? node->actionInterface() : nullptr;
    return actions ? actions->actionNames() : QStringList();
}

// Asks the node for one of its actions the way assistive technologies do
// (AT-SPI's DoAction lands here); false when the node does not offer it.
inline bool doAccessibleAction(QAccessibleInterface *node, const QString &action)
{
    QAccessibleActionInterface *actions = node ? node->actionInterface() : nullptr;
    if (!actions || !actions->actionNames().contains(action))
        return false;
    actions->doAction(action);
    return true;
}
