import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// Shown in the reader pane while no message is selected.
Rectangle {
    id: welcome
    objectName: "welcomeReader"
    color: Theme.surface

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(460, welcome.width - 64)
        spacing: 16
        RoundedAppIcon {
            Layout.alignment: Qt.AlignHCenter
            size: 128
            cornerRadius: 24
        }
        Label {
            textFormat: Text.PlainText
            objectName: "welcomeTitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Bem-vindo ao TAVRIMAIL"
            font.pixelSize: 28
            font.weight: Font.Black
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Selecione uma mensagem na lista para visualizar o conteúdo."
            color: Theme.onSurfaceVariant
            Accessible.name: text
        }
    }
}
