/*
 * Presents a password field to assistive technology as an editable node with a name, a state and a
 * position, but never its content. The node keeps no data of its own and reads the item afresh at
 * each query. Creating the first item registers the factory that builds these nodes. The item's
 * setters store the new value first and then send the event, so a client that queries in response
 * sees the current state.
 */
#include "screens/accounts/password_entry_accessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickWindow>

#include <mutex>

namespace {

class PasswordEntryInterface : public QAccessibleObject {
public:
    explicit PasswordEntryInterface(PasswordAccessibleEntry *entry) : QAccessibleObject(entry) {}

    // The cast holds because the factory builds this interface only for objects that passed its
    // qobject_cast.
    PasswordAccessibleEntry *entry() const { return static_cast<PasswordAccessibleEntry *>(object()); }

    QWindow *window() const override { return entry()->window(); }

    // The nearest item above that lists this node among its children.
    QAccessibleInterface *parent() const override
    {
        // Ancestors without an interface, or whose interface does not list this node, are passed
        // over so that walking up the tree agrees with walking down. If none fits, the window
        // serves as parent.
        for (QQuickItem *above = entry()->parentItem(); above; above = above->parentItem()) {
            QAccessibleInterface *candidate = QAccessible::queryAccessibleInterface(above);
            if (candidate && candidate->indexOfChild(this) >= 0) return candidate;
        }
        return entry()->window() ? QAccessible::queryAccessibleInterface(entry()->window()) : nullptr;
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QAccessible::Role role() const override { return QAccessible::EditableText; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.editable = true;
        state.passwordEdit = true;
        state.focusable = true;
        // Focus comes from the property set on the item, not from the item's own active focus.
        state.focused = entry()->fieldFocused();
        state.disabled = !entry()->isEnabled();
        state.invisible = !entry()->isVisible();
        return state;
    }

    // The name only: no value, no text interface, whatever the field holds.
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? entry()->name() : QString();
    }

    QRect rect() const override
    {
        const PasswordAccessibleEntry *item = entry();
        if (!item->window()) return {};
        // Mapping the whole rectangle to the scene includes scaling by ancestors, so the size is
        // taken from the result, not from the item. Without a window there is no screen position
        // and the rectangle is empty.
        const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return QRect(item->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
    }
};

QAccessibleInterface *passwordEntryFactory(const QString &, QObject *object)
{
    if (auto *entry = qobject_cast<PasswordAccessibleEntry *>(object)) return new PasswordEntryInterface(entry);
    // Null lets QAccessible go on to the other factories, so other objects keep their usual
    // interfaces.
    return nullptr;
}

} // namespace

PasswordAccessibleEntry::PasswordAccessibleEntry(QQuickItem *parent) : QQuickItem(parent)
{
    // Installed after Qt Quick's own factory, so it is asked first.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(passwordEntryFactory); });
}

void PasswordAccessibleEntry::setName(const QString &name)
{
    // An unchanged name sends no event, which keeps screen readers from being notified needlessly.
    if (m_name == name) return;
    m_name = name;
    emit nameChanged();
    QAccessibleEvent event(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void PasswordAccessibleEntry::setFieldFocused(bool focused)
{
    if (m_fieldFocused == focused) return;
    m_fieldFocused = focused;
    emit fieldFocusedChanged();
    QAccessible::State changed;
    // In a state change event the set bits mark what changed, not the new value, so this is true
    // on losing focus too. The listener reads the new value from state(), which is why
    // m_fieldFocused is updated first.
    changed.focused = true;
    QAccessibleStateChangeEvent stateEvent(this, changed);
    QAccessible::updateAccessibility(&stateEvent);
    // Only gaining focus sends a Focus event; a loss is reported by the state change alone.
    if (focused) {
        QAccessibleEvent focusEvent(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&focusEvent);
    }
}
