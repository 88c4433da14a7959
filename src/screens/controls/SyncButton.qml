import QtQuick
import QtQuick.Controls
import Tavrimail

// "Sincronizar": the sync icon, or a small spinner (disabled) while syncing.
ToolButton {
    id: button
    property bool syncing: false
    enabled: !syncing
    // No tooltip over a popup opened since the pointer came.
    property int popupsWhenHovered: 0
    onHoveredChanged: popupsWhenHovered = PopupOpenings.count
    ToolTip.visible: hovered && PopupOpenings.count === popupsWhenHovered
    ToolTip.text: "Sincronizar (F5)"
    Accessible.description: "Atalho: F5"
    ToolTip.delay: 600
    Accessible.name: "Sincronizar"
    Accessible.onPressAction: ControlActivation.activate(button)
    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24
        MaterialIcon {
            anchors.centerIn: parent
            visible: !button.syncing
            name: "sync"
            size: 24
            color: Theme.onSurfaceVariant
        }
        SmallSpinner {
            anchors.centerIn: parent
            visible: button.syncing
            size: 20
            stroke: 2
        }
    }
}
