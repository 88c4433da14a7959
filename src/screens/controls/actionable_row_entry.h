#pragma once

// What assistive technologies meet in place of a message row: a list item
// with the row's name, its selected and focus states, and, beside "Press"
// (what a click does), one named action per thing the row's actions sheet
// offers ("Arquivar", "Mover para outra caixa", ...), so a screen reader's
// actions menu lists them. Qt Quick's own node for a row can carry only the
// fixed actions of the toolkit, so the row's control is left out of the tree
// and this item, the row's content, speaks for it; what is drawn inside it
// (sender, subject, preview) is told through the name, not as loose nodes.

#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class ActionableRowEntry : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY descriptionChanged)
    // The named actions after "Press", in the order the actions sheet shows them.
    Q_PROPERTY(QStringList actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(bool selected READ selected WRITE setSelected NOTIFY selectedChanged)
    // The row is the list's current one while the list has the focus.
    Q_PROPERTY(bool rowFocused READ rowFocused WRITE setRowFocused NOTIFY rowFocusedChanged)

public:
    explicit ActionableRowEntry(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    QString description() const { return m_description; }
    void setDescription(const QString &description);
    QStringList actions() const { return m_actions; }
    void setActions(const QStringList &actions);
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    bool rowFocused() const { return m_rowFocused; }
    void setRowFocused(bool focused);

signals:
    void nameChanged();
    void descriptionChanged();
    void actionsChanged();
    void selectedChanged();
    void rowFocusedChanged();
    // "Press" was asked for: do what a click on the row does.
    void pressRequested();
    // The named action at this index of `actions` was asked for.
    void actionRequested(int index);

private:
    QString m_name;
    QString m_description;
    QStringList m_actions;
    bool m_selected = false;
    bool m_rowFocused = false;
};
