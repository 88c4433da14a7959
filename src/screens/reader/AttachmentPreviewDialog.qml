import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// The full-screen previews of attachments: text (monospace, selectable, with
// a copy action) or an image (fitted, with pan and zoom by wheel, pinch and
// drag). The top bar has the file name, "Baixar" (the preview stays open)
// and "Fechar". Esc closes it.
Popup {
    id: dialog
    objectName: "attachmentPreviewDialog"
    readonly property string kind: Previews.kind
    property int shownSerial: -1
    parent: Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    modal: true
    focus: true
    padding: 0
    closePolicy: Popup.CloseOnEscape

    Connections {
        target: Previews
        function onChanged() {
            if (Previews.kind !== "") {
                dialog.shownSerial = Previews.serial
                if (!dialog.visible) dialog.open()
            } else if (dialog.visible) {
                dialog.close()
            }
        }
    }
    onOpened: Bridge.routeOpened(dialog)
    onClosed: {
        Bridge.routeClosed(dialog)
        Previews.closePreview(dialog.shownSerial)
    }

    background: Rectangle { color: Theme.surface }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        ToolBar {
            Layout.fillWidth: true
            implicitHeight: 64
            background: Rectangle { color: Theme.surfaceContainer }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 4
                spacing: 4
                Label {
                    objectName: "previewTitle"
                    Layout.fillWidth: true
                    text: Previews.fileName
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    font.pixelSize: 20
                    font.weight: Font.Bold
                    color: Theme.onSurface
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                IconToolButton {
                    objectName: "previewCopy"
                    visible: dialog.kind === "text"
                    iconName: "content_copy"
                    tip: "Copiar texto"
                    onClicked: textView.copyText()
                }
                IconToolButton {
                    objectName: "previewZoomIn"
                    visible: dialog.kind === "image" && viewer.decoded
                    iconName: "zoom_in"
                    tip: "Aproximar"
                    onClicked: viewer.zoomBy(1.25)
                }
                IconToolButton {
                    objectName: "previewZoomOut"
                    visible: dialog.kind === "image" && viewer.decoded
                    iconName: "zoom_out"
                    tip: "Afastar"
                    onClicked: viewer.zoomBy(0.8)
                }
                IconToolButton {
                    objectName: "previewDownload"
                    iconName: "download"
                    tip: "Baixar"
                    onClicked: Previews.download()
                }
                IconToolButton {
                    objectName: "previewClose"
                    iconName: "close"
                    tip: "Fechar"
                    onClicked: dialog.close()
                }
            }
        }

        ScrollView {
            id: textScroll
            objectName: "textPreview"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: dialog.kind === "text"
            contentWidth: availableWidth
            clip: true
            SelectableText {
                id: textView
                objectName: "textPreviewText"
                width: textScroll.availableWidth
                padding: 24
                text: dialog.kind === "text" ? Previews.text : ""
                font.family: "monospace"
                font.pixelSize: 14
                lineHeightFactor: 1.45
                accessibleName: "Conteúdo de " + Previews.fileName
            }
        }

        ImageViewer {
            id: viewer
            objectName: "imagePreview"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: dialog.kind === "image"
            source: dialog.kind === "image" ? Previews.imageSource : ""
        }
    }

    // The preview covers the home screen's snack bars: "Baixar" reports here.
    SnackBarHost {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
    }
}
