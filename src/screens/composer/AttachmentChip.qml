import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// One picked file in the composer: a paper clip, the file's name (with a
// warning line when the file is gone) and, unless a send is running, a mark
// that removes it.
Rectangle {
    id: chip
    property string fileName
    property bool removable: true
    property bool missing: false
    signal removeRequested()
    implicitWidth: row.implicitWidth + 20
    implicitHeight: chip.missing ? 48 : 32
    radius: 8
    color: Theme.surfaceContainerHigh
    border.width: 1
    border.color: chip.missing ? Theme.error : Theme.outlineVariant
    Accessible.role: Accessible.StaticText
    Accessible.name: "Anexo " + chip.fileName + (chip.missing ? ", arquivo não encontrado" : "")

    RowLayout {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: 10
        spacing: 6
        MaterialIcon {
            name: chip.missing ? "error" : "attach_file"
            size: 16
            color: chip.missing ? Theme.error : Theme.onSurfaceVariant
        }
        ColumnLayout {
            spacing: 0
            Label {
                Layout.maximumWidth: 260
                text: chip.fileName
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                color: Theme.onSurface
                Accessible.ignored: true
            }
            Label {
                objectName: "attachmentMissing"
                visible: chip.missing
                text: "Arquivo não encontrado"
                textFormat: Text.PlainText
                font.pixelSize: 11
                color: Theme.error
                Accessible.ignored: true
            }
        }
        ToolButton {
            id: removeButton
            objectName: "attachmentRemove"
            visible: chip.removable
            implicitWidth: 24
            implicitHeight: 24
            padding: 0
            Accessible.name: "Remover " + chip.fileName
            Accessible.onPressAction: ControlActivation.activate(removeButton)
            onClicked: chip.removeRequested()
            contentItem: MaterialIcon { name: "cancel"; size: 18; color: Theme.onSurfaceVariant }
        }
    }
}
