import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// The composer: recipients, subject, message, the attached files as chips,
// the error of the last attempt and the send and attach buttons. The state
// and every rule live in ComposerState.
ColumnLayout {
    id: view
    required property ComposerState composer
    signal closeRequested()
    spacing: 12

    RowLayout {
        Layout.fillWidth: true
        Label {
            Layout.fillWidth: true
            text: view.composer.title
            textFormat: Text.PlainText
            font.pixelSize: 22
            font.weight: Font.Bold
            color: Theme.onSurface
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        IconToolButton {
            objectName: "composerClose"
            iconName: "close"
            tip: "Fechar"
            enabled: !view.composer.sending
            onClicked: view.closeRequested()
        }
    }

    FormField {
        objectName: "composerRecipients"
        Layout.fillWidth: true
        label: "Para"
        helperText: "Separe vários destinatários com vírgula"
        inputHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
        input.enabled: !view.composer.sending
        text: view.composer.recipients
        onEdited: (text) => view.composer.recipients = text
    }

    FormField {
        objectName: "composerSubject"
        Layout.fillWidth: true
        label: "Assunto"
        input.enabled: !view.composer.sending
        text: view.composer.subject
        onEdited: (text) => view.composer.subject = text
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Label {
            text: "Mensagem"
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: body.activeFocus ? Theme.primary : Theme.onSurfaceVariant
            Accessible.ignored: true
        }
        ScrollView {
            id: bodyScroll
            Layout.fillWidth: true
            readonly property real lineHeight: body.font.pixelSize * 1.45
            Layout.preferredHeight: Math.max(6 * lineHeight, Math.min(10 * lineHeight, body.implicitHeight))
            TextArea {
                id: body
                objectName: "composerBody"
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                selectByMouse: true
                enabled: !view.composer.sending
                text: view.composer.body
                Accessible.name: "Mensagem"
                onTextChanged: if (text !== view.composer.body) view.composer.body = text
            }
        }
    }

    Flow {
        objectName: "attachmentChips"
        Layout.fillWidth: true
        visible: view.composer.attachmentNames.length > 0
        spacing: 8
        Repeater {
            model: view.composer.attachmentNames
            // This Qt's qmllint cannot follow the file's ids into a delegate
            // (no ComponentBehavior before Qt 6.5); the uses below are sound.
            // qmllint disable unqualified
            AttachmentChip {
                required property int index
                required property string modelData
                objectName: "attachmentChip" + index
                fileName: modelData
                removable: !view.composer.sending
                onRemoveRequested: view.composer.removeAttachment(index)
            }
            // qmllint enable unqualified
        }
    }

    Label {
        objectName: "composerError"
        Layout.fillWidth: true
        visible: view.composer.hasError
        text: view.composer.errorText
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        color: Theme.error
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        BusyButton {
            objectName: "composerSend"
            iconName: "send"
            busy: view.composer.sending
            enabled: !view.composer.sending
            text: view.composer.sendLabel
            leftPadding: 24
            rightPadding: 24
            onClicked: view.composer.send()
        }
        IconToolButton {
            objectName: "composerAttach"
            iconName: "attach_file"
            tip: "Anexar arquivo"
            enabled: !view.composer.sending
            onClicked: view.composer.selectAttachments()
        }
        Item { Layout.fillWidth: true }
    }
}
