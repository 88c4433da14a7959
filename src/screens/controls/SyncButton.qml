import QtQuick
import QtQuick.Controls
import Tavrimail

// "Sincronizar": the sync icon, or a small spinner (disabled) while syncing.
ToolButton {
    id: button
    property bool syncing: false
    enabled: !syncing
    ToolTip.visible: hovered
    ToolTip.text: "Sincronizar"
    ToolTip.delay: 600
    Accessible.name: "Sincronizar"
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
