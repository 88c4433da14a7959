#include "screens/accounts/password_entry_accessible.h"

#include "screens/controls/stand_in_accessible.h"

namespace {

class PasswordEntryInterface : public StandInAccessible {
public:
    explicit PasswordEntryInterface(PasswordAccessibleEntry *entry) : StandInAccessible(entry) {}

    PasswordAccessibleEntry *entry() const { return static_cast<PasswordAccessibleEntry *>(object()); }

    QAccessible::Role role() const override { return QAccessible::EditableText; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.editable = true;
        state.passwordEdit = true;
        state.focusable = true;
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
};

QAccessibleInterface *passwordEntryFactory(const QString &, QObject *object)
{
    if (auto *entry = qobject_cast<PasswordAccessibleEntry *>(object)) return new PasswordEntryInterface(entry);
    return nullptr;
}

} // namespace

PasswordAccessibleEntry::PasswordAccessibleEntry(QQuickItem *parent) : QQuickItem(parent)
{
    StandInAccessible::installFactoryOnce(passwordEntryFactory);
}

void PasswordAccessibleEntry::setName(const QString &name)
{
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
    changed.focused = true;
    QAccessibleStateChangeEvent stateEvent(this, changed);
    QAccessible::updateAccessibility(&stateEvent);
    if (focused) {
        QAccessibleEvent focusEvent(this, QAccessible::Focus);
        QAccessible::updateAccessibility(&focusEvent);
    }
}
