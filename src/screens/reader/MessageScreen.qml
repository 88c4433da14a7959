import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// The full-page reader of narrow windows: an app bar "Mensagem" with the back
// button over the reader of the message the page was opened with.
Page {
    id: page
    objectName: "messagePage"
    required property MessageReaderState reader

    function close() {
        if (StackView.view) StackView.view.pop()
    }

    Component.onCompleted: Bridge.routeOpened(page)
    Component.onDestruction: {
        Bridge.routeClosed(page)
        Reader.closePage(page.reader)
    }

    background: Rectangle { color: Theme.surface }
    header: ToolBar {
        implicitHeight: 64
        background: Rectangle { color: Theme.appBarBackground }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            spacing: 4
            IconToolButton {
                objectName: "messagePageBackButton"
                iconName: "arrow_back"
                tip: "Voltar"
                iconColor: Theme.appBarForeground
                onClicked: page.close()
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.leftMargin: 8
                text: "Mensagem"
                font.pixelSize: 22
                font.weight: Font.Bold
                color: Theme.appBarForeground
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }
    MessageReader {
        objectName: "messagePageReader"
        anchors.fill: parent
        reader: page.reader
        keysEnabled: page.StackView.status === StackView.Active && Previews.kind === ""
                     && !Bridge.confirmationPending
        onArchived: page.close()
    }
}
