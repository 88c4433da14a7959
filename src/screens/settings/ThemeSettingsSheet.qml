import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// "Aparência": light or dark. A choice applies the mode and closes the sheet;
// the current mode again only closes it.
BottomSheet {
    id: sheet
    objectName: "themeSheet"

    function choose(mode: string) {
        Theme.changeTheme(mode)
        sheet.close()
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        spacing: 12
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: "Aparência"
            font.pixelSize: 22
            font.weight: Font.ExtraBold
            color: Theme.onSurface
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.bottomMargin: 4
            text: "Escolha como o TAVRIMAIL deve aparecer."
            wrapMode: Text.WordWrap
            color: Theme.onSurfaceVariant
        }
        ThemeOption {
            objectName: "themeOptionLight"
            iconName: "light_mode"
            title: "Claro"
            description: "Mantém a aparência atual do aplicativo."
            selected: !Theme.dark
            onClicked: sheet.choose("light")
        }
        ThemeOption {
            objectName: "themeOptionDark"
            iconName: "dark_mode"
            title: "Escuro"
            description: "Usa fundos escuros e reduz o brilho da tela."
            selected: Theme.dark
            onClicked: sheet.choose("dark")
        }
    }
}
