import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// One loaded attachment: its picture, name, information line, the warning
// for executable types, and the open and save buttons with their busy marks.
// A tap anywhere on the card opens it, unless it is already opening.
Rectangle {
    id: card
    required property int index
    required property string cardKey
    required property string fileName
    required property string infoLine
    required property bool unsafe
    required property string openLabel
    required property string openIcon
    required property string fileIcon
    required property color iconColor
    required property string thumbnail
    required property bool opening
    required property bool downloading
    property AttachmentListModel cards

    objectName: "attachmentCard_" + cardKey
    implicitHeight: content.implicitHeight + 24
    radius: 12
    color: Theme.surfaceContainerLow
    clip: true
    Accessible.role: Accessible.Button
    Accessible.name: "Anexo " + fileName + ", " + infoLine

    TapHandler {
        enabled: !card.opening
        onTapped: card.cards.open(card.index)
    }

    ColumnLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 12
            AttachmentPreview {
                objectName: "attachmentPreview_" + card.cardKey
                thumbnail: card.thumbnail
                fileIcon: card.fileIcon
                iconColor: card.iconColor
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Label {
                    objectName: "attachmentName"
                    Layout.fillWidth: true
                    text: card.fileName
                    textFormat: Text.PlainText
                    font.weight: Font.Bold
                    maximumLineCount: 2
                    wrapMode: Text.WrapAnywhere
                    elide: Text.ElideRight
                    color: Theme.onSurface
                }
                Label {
                    objectName: "attachmentInfo"
                    Layout.fillWidth: true
                    text: card.infoLine
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    elide: Text.ElideRight
                    color: Theme.secondary
                }
                Label {
                    objectName: "attachmentUnsafeWarning"
                    Layout.fillWidth: true
                    visible: card.unsafe
                    text: "Requer confirmação antes de abrir"
                    font.pixelSize: 12
                    wrapMode: Text.WordWrap
                    color: "#9A5B00"
                }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 6
            ReaderButton {
                objectName: "attachmentOpen"
                text: card.openLabel
                iconName: card.openIcon
                busy: card.opening
                enabled: !card.opening
                Accessible.name: card.openLabel + " " + card.fileName
                onClicked: card.cards.open(card.index)
            }
            ReaderButton {
                objectName: "attachmentSave"
                text: "Baixar"
                iconName: "download"
                busy: card.downloading
                enabled: !card.downloading
                Accessible.name: "Baixar " + card.fileName
                onClicked: card.cards.save(card.index)
            }
        }
    }
}
