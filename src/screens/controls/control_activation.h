#pragma once

// What assistive technologies ask of a control through its accessibility
// actions, done the way a click does it. In this Qt the "Press" action of a
// Quick Controls button does nothing, the "Toggle" action of a switch or a
// radio button changes its mark without emitting toggled() or clicked(), and
// menu items and list delegates have no action at all. Every control of the
// views therefore answers Accessible.onPressAction (and onToggleAction where
// it can be checked) with ControlActivation.activate(control), which hands
// the control the key press and release it takes as a click: the control's
// own code then runs exactly as for a click (checked state, exclusivity,
// toggled, clicked, triggered), and a disabled or hidden control does
// nothing, as it does under the pointer.
//
// The same object names modal popups for assistive technologies: in this Qt
// a Dialog's or a Drawer's node carries no name (the title is not used and
// Accessible cannot be attached to a popup), so each popup names its
// window-level item through nameItem().

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

class ControlActivation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // A click on `control`, through its keyboard path. Nothing when the
    // control is disabled or not visible.
    Q_INVOKABLE static void activate(QQuickItem *control);

    // Sets the accessible name and description that `item` (for a popup:
    // its contentItem's parent) tells screen readers.
    Q_INVOKABLE static void nameItem(QQuickItem *item, const QString &name, const QString &description = {});
};
