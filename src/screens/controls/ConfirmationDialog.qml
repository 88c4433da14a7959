import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// The controller's confirmation (for example deleting an account): icon,
// title, text, a cancelling and a confirming button. Closing it any other way
// (Esc, a tap outside) answers nothing.
Dialog {
    id: dialog
    objectName: "confirmationDialog"
    readonly property var request: Bridge.confirmation
    property int answer: -1
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(420, (parent ? parent.width : 420) - 48)
    padding: 24
    Component.onCompleted: if (Bridge.confirmationPending) open()
    Connections {
        target: Bridge
        function onConfirmationChanged() {
            if (Bridge.confirmationPending && !dialog.visible) dialog.open()
        }
    }

    onAboutToShow: answer = -1
    onOpened: Bridge.routeOpened(dialog)
    onClosed: {
        Bridge.routeClosed(dialog)
        Bridge.answerConfirmation(answer)
    }

    background: Rectangle {
        radius: 28
        color: Theme.surfaceContainerHigh
    }

    contentItem: ColumnLayout {
        spacing: 16
        MaterialIcon {
            Layout.alignment: Qt.AlignHCenter
            name: dialog.request.icon || ""
            size: 24
            color: Theme.error
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: dialog.request.title || ""
            textFormat: Text.PlainText
            font.pixelSize: 22
            color: Theme.onSurface
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.WordWrap
            text: dialog.request.text || ""
            textFormat: Text.PlainText
            color: Theme.onSurfaceVariant
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                objectName: "confirmationCancel"
                flat: true
                text: dialog.request.cancelLabel || ""
                Accessible.name: text
                onClicked: {
                    dialog.answer = 0
                    dialog.close()
                }
            }
            Button {
                objectName: "confirmationConfirm"
                highlighted: true
                text: dialog.request.confirmLabel || ""
                Accessible.name: text
                onClicked: {
                    dialog.answer = 1
                    dialog.close()
                }
            }
        }
    }
}
