import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// What the reader shows until it is built: the message's subject and sender.
Rectangle {
    id: reader
    objectName: "readerPlaceholder"
    property string subject
    property string sender
    property string senderEmail
    property bool hasMessage: true
    color: Theme.surface

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 8
        visible: reader.hasMessage
        Label {
            objectName: "readerSubject"
            Layout.fillWidth: true
            text: reader.subject
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 22
            font.weight: Font.Bold
            color: Theme.onSurface
        }
        Label {
            objectName: "readerSender"
            Layout.fillWidth: true
            text: reader.senderEmail === "" ? reader.sender : reader.sender + " <" + reader.senderEmail + ">"
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: Theme.onSurfaceVariant
        }
        Item { Layout.fillHeight: true }
    }
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(320, parent.width - 48)
        visible: !reader.hasMessage
        spacing: 12
        MaterialIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "mail"
            size: 48
            color: Theme.outline
        }
        Label {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Selecione um email para ler."
            color: Theme.onSurfaceVariant
        }
    }
}
