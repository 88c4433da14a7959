#pragma once

// Counts the sheets, dialogs and menus that began to open. A tooltip shows
// only while no popup opened since its control was hovered: a tooltip left
// over from the button that opened a menu or a confirmation would otherwise
// stay above that popup and cover its first entry or its buttons.

#include <QObject>
#include <QtQml/qqmlregistration.h>

class PopupOpenings : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QObject::QObject;

    int count() const { return m_count; }
    // Called by each popup when it is about to show.
    Q_INVOKABLE void opening();

signals:
    void countChanged();

private:
    int m_count = 0;
};
