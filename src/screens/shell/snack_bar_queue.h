#pragma once

// The snack bars of the home screen: one shown at a time, the others waiting
// in order. A success first hides the current one, a failure waits behind it;
// a plain snack bar hides itself after its duration, one with an action stays
// until the action is used or the bar is dismissed.

#include "screen_interface/home_screen.h"

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <deque>

class SnackBarQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the screen bridge")
    Q_PROPERTY(bool visible READ visible NOTIFY currentChanged)
    Q_PROPERTY(QString text READ text NOTIFY currentChanged)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY currentChanged)
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY currentChanged)

public:
    explicit SnackBarQueue(QObject *parent = nullptr);

    void show(const QString &text, HomeScreen::SnackEntry entry, std::chrono::milliseconds duration,
              std::optional<HomeScreen::SnackAction> action);
    Q_INVOKABLE void hideCurrent();
    Q_INVOKABLE void triggerAction();
    // Drops everything (the screen is going away).
    void clear();

    bool visible() const { return m_current.has_value(); }
    QString text() const { return m_current ? m_current->text : QString(); }
    QString actionLabel() const { return m_current && m_current->action ? m_current->action->label : QString(); }
    int pendingCount() const { return int(m_waiting.size()); }

signals:
    void currentChanged();

private:
    struct Bar {
        QString text;
        std::chrono::milliseconds duration;
        std::optional<HomeScreen::SnackAction> action;
    };
    void showNext();

    std::optional<Bar> m_current;
    std::deque<Bar> m_waiting;
    QTimer m_timer;
};
