import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// One picked file in the composer: a paper clip, the file's name and, unless
// a send is running, a mark that removes it.
Rectangle {
    id: chip
    property string fileName
    property bool removable: true
    signal removeRequested()
    implicitWidth: row.implicitWidth + 20
    implicitHeight: 32
    radius: 8
    color: Theme.surfaceContainerHigh
    border.width: 1
    border.color: Theme.outlineVariant
    Accessible.role: Accessible.StaticText
    Accessible.name: "Anexo " + chip.fileName

    RowLayout {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        anchors.left: parent.left
        anchors.leftMargin: 10
        spacing: 6
        MaterialIcon { name: "attach_file"; size: 16; color: Theme.onSurfaceVariant }
        Label {
            Layout.maximumWidth: 260
            text: chip.fileName
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: Theme.onSurface
            Accessible.ignored: true
        }
        ToolButton {
            objectName: "attachmentRemove"
            visible: chip.removable
            implicitWidth: 24
            implicitHeight: 24
            padding: 0
            Accessible.name: "Remover " + chip.fileName
            onClicked: chip.removeRequested()
            contentItem: MaterialIcon { name: "cancel"; size: 18; color: Theme.onSurfaceVariant }
        }
    }
}
