import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// A full-width button with an icon, or a small spinner while busy.
Button {
    id: button
    property string iconName
    property bool busy: false
    property bool filled: true
    property color contentColor: filled ? Theme.onPrimary : Theme.primary
    implicitHeight: 48
    Accessible.name: text
    background: Rectangle {
        radius: 24
        color: button.filled ? (button.enabled ? Theme.primary : Theme.onSurface) : "transparent"
        opacity: button.filled && !button.enabled ? 0.12 : 1
        border.width: button.filled ? 0 : 1
        border.color: button.enabled ? Theme.outline : Theme.outlineVariant
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: button.filled ? Theme.onPrimary : Theme.primary
            opacity: button.down ? 0.12 : (button.hovered || button.visualFocus ? 0.08 : 0)
        }
    }
    contentItem: Item {
        implicitWidth: children[0].implicitWidth
        implicitHeight: children[0].implicitHeight
        RowLayout {
            anchors.centerIn: parent
            spacing: 8
            SmallSpinner {
                visible: button.busy
                size: 18
                color: button.filled ? Theme.onSurface : Theme.primary
            }
            MaterialIcon {
                visible: !button.busy
                name: button.iconName
                size: 18
                color: button.enabled ? button.contentColor : Theme.onSurface
                opacity: button.enabled ? 1 : 0.38
            }
            Label {
                text: button.text
                textFormat: Text.PlainText
                font.pixelSize: 14
                font.weight: Font.Medium
                color: button.enabled ? button.contentColor : Theme.onSurface
                opacity: button.enabled ? 1 : 0.38
                Accessible.ignored: true
            }
        }
    }
}
