import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tavrimail

// The full-page message below 680 wide. The reader itself comes with the
// next screens; until then the page names the message it was opened for.
Page {
    id: page
    objectName: "messagePage"
    required property string subject
    required property string sender
    required property string senderEmail

    function close() {
        if (StackView.view) StackView.view.pop()
    }

    Component.onCompleted: Bridge.routeOpened(page)
    Component.onDestruction: Bridge.routeClosed(page)

    background: Rectangle { color: Theme.pageBackground }
    header: ToolBar {
        implicitHeight: 64
        background: Rectangle { color: Theme.appBarBackground }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            IconToolButton {
                objectName: "messagePageBackButton"
                iconName: "arrow_back"
                tip: "Voltar"
                iconColor: Theme.appBarForeground
                onClicked: page.close()
            }
            Item { Layout.fillWidth: true }
        }
    }
    ReaderPlaceholder {
        anchors.fill: parent
        subject: page.subject
        sender: page.sender
        senderEmail: page.senderEmail
    }
}
