import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// A labelled one-line text field of the forms. The label above the field is
// also its accessible name.
ColumnLayout {
    id: field
    property string label
    property string hint
    property alias text: input.text
    property alias input: input
    property int inputHints: Qt.ImhNone
    property string helperText
    signal edited(string text)
    spacing: 2

    Label {
        Layout.fillWidth: true
        text: field.label
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: input.activeFocus ? Theme.primary : Theme.onSurfaceVariant
        Accessible.ignored: true
    }
    TextField {
        id: input
        objectName: field.objectName + "Input"
        Layout.fillWidth: true
        placeholderText: field.hint
        inputMethodHints: field.inputHints
        selectByMouse: true
        Accessible.name: field.label
        onTextEdited: field.edited(text)
    }
    Label {
        Layout.fillWidth: true
        visible: field.helperText !== ""
        text: field.helperText
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: Theme.onSurfaceVariant
        wrapMode: Text.WordWrap
    }
}
