import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// "Local do cache": the directory in use, and "Usar padrão", "Cancelar" or
// "Selecionar pasta". Dismissing it answers nothing.
Dialog {
    id: dialog
    objectName: "cacheDirectoryDialog"
    property string directoryText
    property string answer: ""
    signal answered(string answer)
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(480, (parent ? parent.width : 480) - 48)
    padding: 24

    onAboutToShow: answer = ""
    onOpened: Bridge.routeOpened(dialog)
    onClosed: {
        Bridge.routeClosed(dialog)
        if (answer !== "") dialog.answered(answer)
    }

    background: Rectangle {
        radius: 28
        color: Theme.surfaceContainerHigh
    }

    contentItem: ColumnLayout {
        spacing: 16
        MaterialIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "folder"
            size: 24
            color: Theme.secondary
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "Local do cache"
            textFormat: Text.PlainText
            font.pixelSize: 22
            color: Theme.onSurface
        }
        Label {
            objectName: "cacheDirectoryText"
            Layout.fillWidth: true
            text: dialog.directoryText
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            color: Theme.onSurfaceVariant
        }
        Flow {
            Layout.fillWidth: true
            layoutDirection: Qt.RightToLeft
            spacing: 8
            // Right to left: the last action of the row comes first.
            BusyButton {
                objectName: "cacheSelectFolder"
                iconName: "folder_open"
                text: "Selecionar pasta"
                leftPadding: 20
                rightPadding: 20
                onClicked: {
                    dialog.answer = "select"
                    dialog.close()
                }
            }
            Button {
                objectName: "cacheCancel"
                flat: true
                text: "Cancelar"
                Accessible.name: text
                onClicked: dialog.close()
            }
            Button {
                objectName: "cacheUseDefault"
                flat: true
                text: "Usar padrão"
                Accessible.name: text
                onClicked: {
                    dialog.answer = "default"
                    dialog.close()
                }
            }
        }
    }
}
