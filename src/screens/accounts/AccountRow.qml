import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// One account in the account manager: the avatar with the address's first
// character, the address, "Conta ativa" or "Alternar para esta conta", the
// active mark and the delete button.
ItemDelegate {
    id: row
    property string address
    property string initial
    property bool active
    property string subtitle
    signal deleteRequested()
    implicitHeight: 72
    hoverEnabled: !active
    Accessible.name: address
    Accessible.description: subtitle
    background: Rectangle {
        color: row.down && !row.active ? Theme.surfaceContainerHighest
             : row.hovered && !row.active ? Theme.surfaceContainer : "transparent"
    }
    contentItem: RowLayout {
        spacing: 16
        Rectangle {
            implicitWidth: 40
            implicitHeight: 40
            radius: 20
            color: Theme.primaryContainer
            Accessible.ignored: true
            Label {
                anchors.centerIn: parent
                text: row.initial
                textFormat: Text.PlainText
                font.pixelSize: 18
                font.weight: Font.Medium
                color: Theme.onPrimaryContainer
                Accessible.ignored: true
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                Layout.fillWidth: true
                text: row.address
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 16
                color: Theme.onSurface
                Accessible.ignored: true
            }
            Label {
                Layout.fillWidth: true
                text: row.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                color: Theme.onSurfaceVariant
                Accessible.ignored: true
            }
        }
        MaterialIcon {
            visible: row.active
            name: "check_circle"
            size: 24
            color: Theme.primary
        }
        IconToolButton {
            objectName: "deleteAccount"
            iconName: "delete"
            tip: "Excluir " + row.address
            onClicked: row.deleteRequested()
        }
    }
}
