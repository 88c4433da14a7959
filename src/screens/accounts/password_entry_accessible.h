#pragma once

// What assistive technologies meet in place of a password field: an editable
// text node with a name, the password state and no text at all. In this Qt a
// TextField in password mode hands its real text to the accessibility
// interface and loses its name, so the field itself is hidden from the tree
// and this item, laid over it, speaks for it. Whatever was typed, masked or
// shown in clear, never reaches the tree.

#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class PasswordAccessibleEntry : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The field's label, told as the node's name ("Senha").
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    // Whether the hidden field has the keyboard focus.
    Q_PROPERTY(bool fieldFocused READ fieldFocused WRITE setFieldFocused NOTIFY fieldFocusedChanged)

public:
    explicit PasswordAccessibleEntry(QQuickItem *parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString &name);
    bool fieldFocused() const { return m_fieldFocused; }
    void setFieldFocused(bool focused);

signals:
    void nameChanged();
    void fieldFocusedChanged();

private:
    QString m_name;
    bool m_fieldFocused = false;
};
