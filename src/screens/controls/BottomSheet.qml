import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// A modal bottom sheet with a drag handle and rounded top corners. It opens
// only when asked (no edge drag), closes on Esc, a tap outside or a drag
// down, and registers itself as a route so that the topmost one can be
// closed from the controller.
Drawer {
    id: sheet
    edge: Qt.BottomEdge
    modal: true
    interactive: true
    dragMargin: 0
    width: parent ? parent.width : 0
    // Content taller than the window scrolls inside the sheet.
    height: Math.min(implicitHeight, parent ? parent.height - 24 : implicitHeight)
    default property alias content: body.data
    property real maxContentWidth: 640
    padding: 0
    topPadding: 0
    bottomPadding: 0

    onOpened: Bridge.routeOpened(sheet)
    onClosed: Bridge.routeClosed(sheet)

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: 28
            color: Theme.surfaceContainerLow
        }
        Rectangle {  // square bottom corners
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 28
            color: Theme.surfaceContainerLow
        }
    }

    contentItem: Flickable { // qmllint disable deferred-property-id
        implicitHeight: column.implicitHeight
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ColumnLayout {
            id: column
            width: parent.width
            spacing: 0
            Rectangle {
                objectName: "dragHandle"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                Layout.bottomMargin: 8
                width: 32
                height: 4
                radius: 2
                color: Theme.onSurfaceVariant
                opacity: 0.4
                Accessible.ignored: true
            }
            ColumnLayout {
                id: body
                Layout.alignment: Qt.AlignHCenter
                Layout.fillWidth: true
                Layout.maximumWidth: sheet.maxContentWidth
                Layout.bottomMargin: 16
                spacing: 0
            }
        }
    }
}
