import QtQuick
import QtQuick.Controls
import Tavrimail

// Read-only text that can be selected and copied, always as plain text, with
// a small copy menu on the right button (TextEdit has none of its own in Qt
// 6.4) and the given line height.
TextEdit {
    id: edit
    property real lineHeightFactor: 1.55
    property string accessibleName: "Texto da mensagem"
    // What "Copiar" takes when nothing is selected: this text, or the whole
    // of which it is a piece.
    property string wholeText: text
    readOnly: true
    selectByMouse: true
    persistentSelection: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    color: Theme.onSurface
    selectionColor: Theme.primaryContainer
    selectedTextColor: Theme.onPrimaryContainer
    font.pixelSize: 16
    activeFocusOnPress: true
    Accessible.role: Accessible.StaticText
    Accessible.name: accessibleName

    TextLineHeight {
        id: lineHeight
        document: edit.textDocument
        factor: edit.lineHeightFactor
    }
    onTextChanged: lineHeight.apply()

    // Copies the selection, or all of the text when nothing is selected.
    function copyText() {
        if (selectedText.length > 0) copy()
        else Previews.copyToClipboard(wholeText)
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: (eventPoint) => {
            copyMenu.popup()
        }
    }
    Menu {
        id: copyMenu
        objectName: "textCopyMenu"
        MenuItem {
            text: "Copiar"
            Accessible.name: "Copiar"
            onTriggered: edit.copyText()
        }
        MenuItem {
            text: "Selecionar tudo"
            Accessible.name: "Selecionar tudo"
            onTriggered: edit.selectAll()
        }
    }
}
