import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Controls.Material
import Tavrimail

// Shows the current snack bar of the bridge's queue at the bottom.
Item {
    id: host
    objectName: "snackBarHost"
    readonly property SnackBarQueue queue: Bridge.snackBar
    implicitHeight: bar.implicitHeight

    Rectangle {
        id: bar
        objectName: "snackBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: Math.min(host.width - 24, 560)
        implicitHeight: Math.max(48, row.implicitHeight + 16)
        radius: 4
        color: Theme.inverseSurface
        visible: host.queue.visible
        opacity: visible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        Accessible.role: Accessible.AlertMessage
        Accessible.name: host.queue.text

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 8
            spacing: 8
            Label {
                objectName: "snackBarText"
                Layout.fillWidth: true
                text: host.queue.text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Theme.onInverseSurface
            }
            Button {
                objectName: "snackBarAction"
                visible: host.queue.actionLabel !== ""
                flat: true
                text: host.queue.actionLabel
                Accessible.name: text
                Material.foreground: Theme.inversePrimary
                onClicked: host.queue.triggerAction()
            }
        }
    }
}
