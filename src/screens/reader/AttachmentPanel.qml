pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// The attachments of the shown message: the count, "Baixar todos" from two
// loaded attachments, the loading line, then one card per loaded attachment
// or, without loaded ones, the names as stored with a hint.
Rectangle {
    id: panel
    required property MessageReaderState reader
    objectName: "attachmentPanel"
    implicitHeight: column.implicitHeight + 28
    radius: 12
    color: Theme.surfaceContainer
    border.color: Theme.outlineVariant
    border.width: 1

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 14
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            MaterialIcon {
                name: "attach_file"
                size: 20
                color: Theme.primary
            }
            Label {
                objectName: "attachmentHeader"
                Layout.fillWidth: true
                text: panel.reader.attachmentHeader
                font.weight: Font.Bold
                color: Theme.onSurface
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            ReaderButton {
                objectName: "saveAllAttachments"
                visible: panel.reader.canSaveAll
                text: "Baixar todos"
                iconName: "download"
                onClicked: panel.reader.saveAll()
            }
        }
        ProgressBar {
            objectName: "attachmentLoadingBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 2
            visible: panel.reader.loadingDetails
            indeterminate: true
            Accessible.name: "Carregando anexos"
        }
        Label {
            objectName: "attachmentLoadingText"
            Layout.fillWidth: true
            visible: panel.reader.loadingDetails
            text: "Carregando prévias e informações dos anexos..."
            wrapMode: Text.WordWrap
            font.pixelSize: 13
            color: Theme.onSurfaceVariant
        }
        Repeater {
            model: panel.reader.attachments
            delegate: AttachmentCard {
                Layout.fillWidth: true
                cards: panel.reader.attachments
            }
        }
        Repeater {
            model: !panel.reader.hasLoadedAttachments && !panel.reader.loadingDetails ? panel.reader.attachmentNames : []
            delegate: RowLayout {
                id: entry
                required property string modelData
                required property int index
                objectName: "attachmentNameEntry_" + index
                Layout.fillWidth: true
                spacing: 12
                Accessible.role: Accessible.StaticText
                Accessible.name: modelData + ". Carregue a mensagem novamente para abrir este anexo."
                MaterialIcon {
                    name: "insert_drive_file"
                    size: 24
                    color: Theme.onSurfaceVariant
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        Layout.fillWidth: true
                        text: entry.modelData
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.onSurface
                    }
                    Label {
                        Layout.fillWidth: true
                        text: "Carregue a mensagem novamente para abrir este anexo."
                        wrapMode: Text.WordWrap
                        font.pixelSize: 12
                        color: Theme.onSurfaceVariant
                    }
                }
            }
        }
    }
}
