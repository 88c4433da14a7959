import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// Stands in for a sheet that comes with a later version of the screens
// (account form, account manager, composer): its title and a short note.
BottomSheet {
    id: sheet
    property string title
    property string note: "Este recurso chega em breve."

    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.topMargin: 16
        spacing: 12
        Label {
            Layout.fillWidth: true
            text: sheet.title
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.weight: Font.ExtraBold
            color: Theme.onSurface
        }
        Label {
            Layout.fillWidth: true
            text: sheet.note
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: Theme.onSurfaceVariant
        }
        Button {
            objectName: "placeholderClose"
            Layout.alignment: Qt.AlignRight
            flat: true
            text: "Fechar"
            Accessible.name: "Fechar"
            onClicked: sheet.close()
        }
    }
}
