#include "screens/controls/actionable_row_entry.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickWindow>

#include <mutex>

namespace {

class ActionableRowInterface : public QAccessibleObject, public QAccessibleActionInterface {
public:
    explicit ActionableRowInterface(ActionableRowEntry *entry) : QAccessibleObject(entry) {}

    ActionableRowEntry *entry() const { return static_cast<ActionableRowEntry *>(object()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface *>(this);
        return QAccessibleObject::interface_cast(type);
    }

    QWindow *window() const override { return entry()->window(); }

    // The nearest item above that lists this node among its children.
    QAccessibleInterface *parent() const override
    {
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

    QRect rect() const override
    {
        const ActionableRowEntry *item = entry();
        if (!item->window()) return {};
        const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return QRect(item->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
    }

    QStringList actionNames() const override
    {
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
        const int index = item->actions().indexOf(action);
        if (index >= 0) emit item->actionRequested(index);
    }
};

QAccessibleInterface *actionableRowFactory(const QString &, QObject *object)
{
    if (auto *entry = qobject_cast<ActionableRowEntry *>(object)) return new ActionableRowInterface(entry);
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
    // Installed after Qt Quick's own factory, so it is asked first.
    static std::once_flag installed;
    std::call_once(installed, [] { QAccessible::installFactory(actionableRowFactory); });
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
    if (focused) tell(this, QAccessible::Focus);
}
