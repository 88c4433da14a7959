import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// One message: the loading bar, subject with "Arquivar" and "Responder"
// (none for a draft), sender, the "Limpa"/"Bruta" choice, the error banner
// with "Tentar novamente", the attachments and the body. Everything from the message is
// shown as plain text, the clean text of an HTML body too: nothing is loaded
// from anywhere. The welcome view stands in while there is none.
// (No "ComponentBehavior: Bound" here: Qt 6.4 cannot create a list header
// under it.)
Rectangle {
    id: view
    required property MessageReaderState reader
    // Ctrl+R answers the shown message while this reader is the one in front.
    property bool keysEnabled: true
    // "Arquivar" leaves the page it sits on.
    signal archived()
    color: Theme.surface

    WelcomeReader {
        anchors.fill: parent
        visible: !view.reader.hasMessage
    }

    Shortcut {
        sequence: "Ctrl+R"
        enabled: view.keysEnabled && view.visible && view.reader.canReply
        onActivated: view.reader.reply()
    }

    // The body is a list of pieces of text (see BodyChunkModel): only the
    // pieces on screen are laid out, so a body of megabytes opens at once.
    // Everything above the body is the list's header. (A ScrollView around
    // the list makes Qt 6.4 create the header twice over as it sizes itself.)
    ListView {
        id: bodyList
        objectName: "readerBody"
        anchors.fill: parent
        visible: view.reader.hasMessage
        // The whole shown text and its font, as one text view would have.
        readonly property string text: view.reader.bodyChunks.text
        readonly property font font: Qt.font({
            family: view.reader.showRaw ? "monospace" : Application.font.family,
            pixelSize: 16
        })
        readonly property string accessibleName: view.reader.showRaw ? "Código-fonte da mensagem"
                                                                     : "Texto da mensagem"
        clip: true
        ScrollBar.vertical: ScrollBar {}
        model: view.reader.bodyChunks
        boundsBehavior: Flickable.StopAtBounds
        // Pieces are a few thousand characters: laying out one more
        // screen ahead keeps scrolling smooth.
        cacheBuffer: 1200

        // This Qt's qmllint cannot follow the file's ids into the list's
        // components (no ComponentBehavior for list headers before Qt 6.5);
        // the uses are sound.
        // qmllint disable unqualified
        header: ColumnLayout {
            width: bodyList.width
            spacing: 0

            Item { Layout.preferredHeight: 24; Layout.fillWidth: true }

            ProgressBar {
                objectName: "readerLoadingBar"
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.preferredHeight: 2
                Layout.bottomMargin: 12
                visible: view.reader.loadingDetails || view.reader.preparingText
                indeterminate: true
                Accessible.name: "Carregando mensagem"
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                spacing: 4
                Label {
                    objectName: "readerSubject"
                    Layout.fillWidth: true
                    text: view.reader.subject
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 28
                    font.weight: Font.ExtraBold
                    color: Theme.onSurface
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                IconToolButton {
                    objectName: "readerArchive"
                    Layout.alignment: Qt.AlignTop
                    iconName: "archive"
                    tip: "Arquivar"
                    onClicked: {
                        view.reader.archive()
                        view.archived()
                    }
                }
                IconToolButton {
                    objectName: "readerReply"
                    Layout.alignment: Qt.AlignTop
                    visible: view.reader.canReply
                    iconName: "reply"
                    tip: "Responder"
                    shortcut: "Ctrl+R"
                    onClicked: view.reader.reply()
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.topMargin: 16
                spacing: 12
                Rectangle {
                    width: 48
                    height: 48
                    radius: 24
                    color: "#1F6F68"
                    Accessible.ignored: true
                    Label {
                        anchors.centerIn: parent
                        text: view.reader.senderInitials
                        textFormat: Text.PlainText
                        font.pixelSize: 17
                        font.weight: Font.ExtraBold
                        color: "white"
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "readerSender"
                        Layout.fillWidth: true
                        text: view.reader.sender
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.weight: Font.ExtraBold
                        color: Theme.onSurface
                        Accessible.name: "De " + text
                    }
                    Label {
                        objectName: "readerRecipientLine"
                        Layout.fillWidth: true
                        text: view.reader.recipientLine
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: Theme.onSurfaceVariant
                        Accessible.name: text
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.topMargin: 16
                Layout.bottomMargin: 16
                Layout.preferredHeight: 1
                color: Theme.outlineVariant
            }

            ViewToggle {
                Layout.leftMargin: 28
                Layout.bottomMargin: 16
                raw: view.reader.showRaw
                onRawChosen: (raw) => { view.reader.showRaw = raw }
            }

            Rectangle {
                objectName: "readerErrorBanner"
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.bottomMargin: 16
                visible: view.reader.hasDetailsError
                implicitHeight: bannerRow.implicitHeight + 20
                radius: 10
                color: Theme.errorContainer
                RowLayout {
                    id: bannerRow
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.leftMargin: 14
                    anchors.rightMargin: 6
                    spacing: 12
                    MaterialIcon {
                        name: "cloud_off"
                        size: 22
                        color: Theme.onErrorContainer
                    }
                    Label {
                        objectName: "readerErrorText"
                        Layout.fillWidth: true
                        text: view.reader.detailsError
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        color: Theme.onErrorContainer
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                    Button {
                        id: retryButton
                        objectName: "readerRetry"
                        flat: true
                        text: "Tentar novamente"
                        Accessible.name: text
                        Accessible.onPressAction: ControlActivation.activate(retryButton)
                        onClicked: view.reader.loadDetails()
                    }
                }
            }

            AttachmentPanel {
                Layout.fillWidth: true
                Layout.leftMargin: 28
                Layout.rightMargin: 28
                Layout.bottomMargin: 16
                visible: view.reader.showsAttachmentPanel
                reader: view.reader
            }
        }

        delegate: SelectableText {
            required property string chunkText
            required property int index
            objectName: "readerBodyPiece_" + index
            x: 28
            width: bodyList.width - 56
            text: chunkText
            wholeText: bodyList.text
            font.family: bodyList.font.family
            accessibleName: bodyList.accessibleName
        }

        footer: Item { width: bodyList.width; height: 96 }
        // qmllint enable unqualified
    }
}
