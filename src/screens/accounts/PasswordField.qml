import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// The password field with its show/hide button. Screen readers meet a named
// password entry that tells nothing of what was typed
// (PasswordAccessibleEntry); the text field itself stays out of the tree. The
// eye button is outside the part that is disabled while busy.
ColumnLayout {
    id: field
    property string label: "Senha"
    property alias text: input.text
    property alias input: input
    property bool revealed: false
    property bool busy: false
    property string toggleTip
    property string toggleIcon
    signal edited(string text)
    signal toggleRequested()
    spacing: 2

    Label {
        Layout.fillWidth: true
        text: field.label
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: input.activeFocus ? Theme.primary : Theme.onSurfaceVariant
        Accessible.ignored: true
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 4
        PasswordAccessibleEntry {
            objectName: "passwordEntry"
            Layout.fillWidth: true
            implicitHeight: input.implicitHeight
            name: field.label
            fieldFocused: input.activeFocus
            enabled: !field.busy
            // Marks the item for the accessibility tree; what it tells comes
            // from PasswordAccessibleEntry itself.
            Accessible.role: Accessible.EditableText
            TextField {
                id: input
                objectName: "passwordInput"
                anchors.fill: parent
                echoMode: field.revealed ? TextInput.Normal : TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                selectByMouse: true
                Accessible.ignored: true
                onTextEdited: field.edited(text)
            }
        }
        IconToolButton {
            objectName: "passwordToggle"
            iconName: field.toggleIcon
            tip: field.toggleTip
            onClicked: field.toggleRequested()
        }
    }
}
