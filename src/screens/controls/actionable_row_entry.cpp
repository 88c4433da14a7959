/*
 * Gives each message row its own accessibility node and keeps assistive technologies told of its
 * changes. The item's constructor registers a factory, through which Qt builds an
 * ActionableRowInterface for an ActionableRowEntry. The node stores nothing: it reads name, states
 * and actions from the item at each query. Setters therefore assign the member first, then emit
 * the QML signal, then send the accessibility event, so whoever reacts finds the new value.
 * Requests come back through doAction(), which turns them into signals of the item.
 */
#include "screens/controls/actionable_row_entry.h"

#include "screens/controls/stand_in_accessible.h"

namespace {

class ActionableRowInterface : public StandInAccessible, public QAccessibleActionInterface {
public:
    explicit ActionableRowInterface(ActionableRowEntry *entry) : StandInAccessible(entry) {}

    ActionableRowEntry *entry() const { return static_cast<ActionableRowEntry *>(object()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The action interface is a second base class at its own address within the object, so the
        // cast must be made here, where the full type is known, before the pointer becomes void.
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface *>(this);
        return StandInAccessible::interface_cast(type);
    }

    QAccessible::Role role() const override { return QAccessible::ListItem; }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.focusable = true;
        state.selectable = true;
        state.selected = entry()->selected();
        state.focused = entry()->rowFocused();
        state.disabled = !entry()->isEnabled();
        state.invisible = !entry()->isVisible();
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name) return entry()->name();
        if (kind == QAccessible::Description) return entry()->description();
        return {};
    }

    QStringList actionNames() const override
    {
        // Press comes first here but has no index in the item's own list: with the single action
        // "Arquivar" this gives Press, "Arquivar", while doAction() reports "Arquivar" as index 0.
        return QStringList{pressAction()} + entry()->actions();
    }
    QString localizedActionName(const QString &action) const override
    {
        return action == pressAction() ? QStringLiteral("Abrir") : action;
    }
    QString localizedActionDescription(const QString &action) const override
    {
        return localizedActionName(action);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    void doAction(const QString &action) override
    {
        ActionableRowEntry *item = entry();
        if (!item->isEnabled() || !item->isVisible()) return;
        if (action == pressAction()) {
            emit item->pressRequested();
            return;
        }
        // A name no longer in the list gives -1 and is ignored; of two equal names the first one's
        // index is sent.
        const int index = item->actions().indexOf(action);
        if (index >= 0) emit item->actionRequested(index);
    }
};

QAccessibleInterface *actionableRowFactory(const QString &, QObject *object)
{
    if (auto *entry = qobject_cast<ActionableRowEntry *>(object)) return new ActionableRowInterface(entry);
    // A null answer lets Qt go on to the other installed factories for objects of other types.
    return nullptr;
}

void tell(QObject *object, QAccessible::Event kind)
{
    QAccessibleEvent event(object, kind);
    QAccessible::updateAccessibility(&event);
}

} // namespace

ActionableRowEntry::ActionableRowEntry(QQuickItem *parent) : QQuickItem(parent)
{
    StandInAccessible::installFactoryOnce(actionableRowFactory);
}

void ActionableRowEntry::setName(const QString &name)
{
    if (m_name == name) return;
    m_name = name;
    emit nameChanged();
    tell(this, QAccessible::NameChanged);
}

void ActionableRowEntry::setDescription(const QString &description)
{
    if (m_description == description) return;
    m_description = description;
    emit descriptionChanged();
    tell(this, QAccessible::DescriptionChanged);
}

void ActionableRowEntry::setActions(const QStringList &actions)
{
    if (m_actions == actions) return;
    m_actions = actions;
    emit actionsChanged();
    tell(this, QAccessible::ActionChanged);
}

void ActionableRowEntry::setSelected(bool selected)
{
    if (m_selected == selected) return;
    m_selected = selected;
    emit selectedChanged();
    // The flag marks which state changed, not its new value: it is true on deselection as well,
    // and the value itself is read from state().
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void ActionableRowEntry::setRowFocused(bool focused)
{
    if (m_rowFocused == focused) return;
    m_rowFocused = focused;
    emit rowFocusedChanged();
    QAccessible::State changed;
    changed.focused = true;
    QAccessibleStateChangeEvent stateEvent(this, changed);
    QAccessible::updateAccessibility(&stateEvent);
    // Losing the focus is told by the state change alone; the Focus event names the row that now
    // has it.
    if (focused) tell(this, QAccessible::Focus);
}
